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

// What console_poll_key gives when no key is waiting.
constexpr int console_no_key = -2;

// console_read_key without the wait: a key already typed (or a byte already
// in the pipe), read as console_read_key reads it, or console_no_key; the
// end of a pipe's input is no key. An ESC that may begin a key's sequence
// still takes its 50 ms. A terminal stays in key mode (no echo) from the
// first poll until console_end_polling, which must come before the program
// reads a key or ends; a signal that ends the program restores it as in
// console_read_key.
int console_poll_key();
void console_end_polling();

// Drops the keys typed on a terminal and not read yet, so that the next
// read waits for a key pressed from now on. Input that is not a terminal
// is left as it is: its bytes were not typed at the prompt they would
// answer, but given for it.
void console_drop_typed_keys();

// Sleeps for the given number of milliseconds (resumes after signals).
void console_sleep_ms(int milliseconds);

#endif
