// The console on Windows: keys from the CRT's _getch, pauses from Sleep.
#include "console.h"
#include "console_keys_windows.h"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

// _getch gives 0 or 224 first for a cursor or function key, then the key's
// own code: the pair is one key.
constexpr int extended_lead_zero = 0;
constexpr int extended_lead = 224;

// The CRT reports a console that has closed (or is not there) as EOF, or as
// its 16-bit form.
bool is_end(int key) { return key == EOF || key == 0xffff; }

bool input_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Redirected input has no keys: one byte is read as it is, as on POSIX.
int read_plain_key() {
  unsigned char byte = 0;
  return _read(_fileno(stdin), &byte, 1) == 1 ? byte : console_end_of_input;
}

}  // namespace

int console_key_from(const std::function<int()> &next_code) {
  const int key = next_code();
  if (is_end(key)) return console_end_of_input;
  if (key == extended_lead_zero || key == extended_lead) {
    if (is_end(next_code())) return console_end_of_input;
    return console_extended_key;
  }
  return key & 0xff;
}

int console_read_key() {
  std::fflush(stdout);
  return input_is_console() ? console_key_from(_getch) : read_plain_key();
}

int console_poll_key() {
  if (input_is_console()) return _kbhit() ? console_key_from(_getch) : console_no_key;
  // A pipe says how much it holds; anything else is not polled.
  DWORD waiting = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(in) != FILE_TYPE_PIPE || !PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr) ||
      waiting == 0)
    return console_no_key;
  return read_plain_key();
}

// The Windows console echoes nothing to _getch: no mode to put back.
void console_end_polling() {}

void console_drop_typed_keys() {
  if (!input_is_console()) return;
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}

void console_sleep_ms(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}
