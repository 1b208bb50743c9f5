#ifndef VORTAZ_CONSOLE_KEYS_WINDOWS_H
#define VORTAZ_CONSOLE_KEYS_WINDOWS_H

// How the Windows console layer makes one key of the CRT's key codes, apart
// from where the codes come from (_getch in the program).

#include <functional>

// Reads codes from `next_code` until they make one key: a cursor or
// function key (0 or 224, then its own code) reads as console_extended_key,
// any other code as its byte value; the end of the console (EOF or its
// 16-bit form 0xffff, also in the middle of a pair) as console_end_of_input.
int console_key_from(const std::function<int()> &next_code);

#endif
