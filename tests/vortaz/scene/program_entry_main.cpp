// The program's entry point under another name, so that a test can call it
// with the GLUT calls and atexit recorded instead of made.
#define main vortaz_main
#include "main.cpp"
