#ifndef VORTAZ_CONSOLE_H
#define VORTAZ_CONSOLE_H

// The console facilities the visualizer needs: one key at a time, without
// echo and without Enter, and a pause of a few milliseconds.

// What console_read_key gives when standard input has no more bytes.
constexpr int console_end_of_input = -1;
// What a terminal's cursor and function keys read as.
constexpr int console_extended_key = 224;

// Flushes standard output (so a prompt is seen before the wait), then waits
// for one key and returns its byte value (0 to 255). On a terminal the key is
// taken in non-canonical mode without echo, and the terminal's settings are
// back as they were when this returns, and also when a signal whose default
// action ends the process (core-dumping and real-time ones included) arrives
// during the wait; the signal then still ends the process. When standard
// input is not a terminal one byte is read as it is. On a terminal, the escape sequence of a cursor or function
// key ("ESC [ ... final" or "ESC O x") is one key and reads as
// console_extended_key, so that only the ESC key itself gives 27: after an
// ESC the rest of a sequence may take up to 50 ms to arrive, so a lone ESC
// is returned 50 ms after it was pressed. ESC followed by any byte but '['
// or 'O' is ESC, and that byte is the next key. Returns console_end_of_input
// at end of input or on a read error.
int console_read_key();

// Sleeps for the given number of milliseconds (resumes after signals).
void console_sleep_ms(int milliseconds);

#endif
