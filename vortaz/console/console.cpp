#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Signals whose default action ends the process, core-dumping ones
// included, and the real-time signals (whose default ends it too): the
// terminal must not be left without echo when one of them arrives during a
// key wait. SIGKILL cannot be caught; the stop signals leave the terminal to
// the shell (see on_continue).
const int fixed_terminating_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
    SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#elif defined(SIGIO)
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
constexpr int fixed_count = sizeof fixed_terminating_signals / sizeof fixed_terminating_signals[0];

// Calls f(signal) for each of them.
template <typename F>
void for_each_terminating_signal(F f) {
  for (int i = 0; i < fixed_count; ++i) f(fixed_terminating_signals[i]);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) f(signal_number);
#endif
}

#ifdef NSIG
constexpr int signal_slots = NSIG;
#else
constexpr int signal_slots = 65;
#endif

// Saved state for the signal handler; only ever touched on the reading
// thread or in a handler that interrupts it.
termios saved_terminal;
termios key_terminal;
volatile sig_atomic_t terminal_is_raw = 0;
struct sigaction saved_actions[signal_slots];
struct sigaction saved_continue_action;

void restore_terminal() {
  if (terminal_is_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_is_raw = 0;
  }
}

// Puts the terminal back, hands the signal to whatever was installed before
// us and delivers it again once this handler returns.
void on_terminating_signal(int signal_number) {
  int saved_errno = errno;
  restore_terminal();
  // With the action from before the wait back (mostly the default), the
  // signal does what it would have done: it ends the process, with a core
  // dump where that is its default. Blocked while this handler runs, it
  // arrives as soon as the handler returns.
  sigaction(signal_number, &saved_actions[signal_number], nullptr);
  raise(signal_number);
  errno = saved_errno;
}

// A shell puts its own settings back while the program is stopped (Ctrl-Z);
// when it continues inside a key wait, the key mode must come back too.
void on_continue(int) {
  int saved_errno = errno;
  if (terminal_is_raw) tcsetattr(STDIN_FILENO, TCSANOW, &key_terminal);
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction resume {};
  resume.sa_handler = on_continue;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGCONT, &resume, &saved_continue_action);
  for_each_terminating_signal([](int signal_number) {
    if (signal_number <= 0 || signal_number >= signal_slots) return;
    struct sigaction &saved = saved_actions[signal_number];
    if (sigaction(signal_number, nullptr, &saved) != 0) return;
    // An ignored signal stays ignored: it cannot end the process.
    if (!(saved.sa_flags & SA_SIGINFO) && saved.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = on_terminating_signal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  });
}

void remove_handlers() {
  sigaction(SIGCONT, &saved_continue_action, nullptr);
  for_each_terminating_signal([](int signal_number) {
    if (signal_number > 0 && signal_number < signal_slots)
      sigaction(signal_number, &saved_actions[signal_number], nullptr);
  });
}

constexpr unsigned char escape = 27;
// What a cursor or function key reads as: its escape sequence is one key,
// not ESC, which would end the set-up menus.
constexpr unsigned char extended_key = console_extended_key;

// How long the rest of an escape sequence may take to arrive after its ESC
// (and after each of its bytes). A terminal sends a key's sequence in one
// go, but ssh or a slow line may split it; the usual terminal figure is
// 25 to 50 ms. A lone ESC press is ESC once this has passed.
constexpr int sequence_wait_ms = 50;

// A byte that arrived during a key's wait but belongs to the next key.
int pending_key = -1;

bool next_byte_within_wait(unsigned char &byte) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int ready = poll(&in, 1, sequence_wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1 || !(in.revents & POLLIN)) return false;
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got == 1) return true;
      if (got < 0 && errno == EINTR) continue;
      return false;
    }
  }
}

// After an ESC: only "ESC [" (CSI, ended by a byte from '@' to '~') and
// "ESC O x" (SS3) begin a sequence. Any other byte is the next key, so ESC
// followed by it stays ESC; so does a byte that cannot stand inside a CSI
// sequence (a control character, another ESC).
int key_after_escape() {
  unsigned char byte = 0;
  if (!next_byte_within_wait(byte)) return escape;
  if (byte == 'O') {
    next_byte_within_wait(byte);
    return extended_key;
  }
  if (byte != '[') {
    pending_key = byte;
    return escape;
  }
  while (next_byte_within_wait(byte)) {
    if (byte < ' ' || byte > '~') {
      pending_key = byte;
      break;
    }
    if (byte >= '@') break;
  }
  return extended_key;
}

int take_pending_key() {
  const int key = pending_key;
  pending_key = -1;
  return key;
}

bool input_ready_now() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int ready = poll(&in, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    return ready == 1 && (in.revents & POLLIN);
  }
}

// Key mode from saved_terminal: non-canonical, no echo, one byte at a
// time. Signal generation (ISIG) stays on so that Ctrl-C still ends the
// program. TCSANOW keeps keys typed ahead: they answer the next prompts.
void enter_key_mode() {
  key_terminal = saved_terminal;
  key_terminal.c_lflag &= ~(ICANON | ECHO);
  key_terminal.c_cc[VMIN] = 1;
  key_terminal.c_cc[VTIME] = 0;
  install_handlers();
  terminal_is_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &key_terminal);
}

// One key from a terminal, in key mode.
int read_terminal_key() {
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return console_end_of_input;
  for (;;) {
    enter_key_mode();
    unsigned char byte = 0;
    ssize_t got = 1;
    int read_errno = 0;
    if (pending_key >= 0) {
      byte = static_cast<unsigned char>(take_pending_key());
    } else {
      got = read(STDIN_FILENO, &byte, 1);
      read_errno = errno;
    }
    int key = byte;
    if (got == 1 && byte == escape) key = key_after_escape();
    restore_terminal();
    remove_handlers();
    if (got == 1) return key;
    if (got < 0 && read_errno == EINTR) continue;
    return console_end_of_input;
  }
}

int read_plain_key() {
  for (;;) {
    unsigned char byte = 0;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return console_end_of_input;
  }
}

}  // namespace

int console_read_key() {
  std::fflush(stdout);
  return isatty(STDIN_FILENO) ? read_terminal_key() : read_plain_key();
}

// Polling keeps the terminal in key mode from the first poll to
// console_end_polling: switched back between two polls, it would echo the
// keys typed meanwhile.
bool polling = false;

int console_poll_key() {
  if (!isatty(STDIN_FILENO)) return input_ready_now() ? read_plain_key() : console_no_key;
  std::fflush(stdout);
  if (!polling) {
    if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return console_no_key;
    enter_key_mode();
    polling = true;
  }
  if (pending_key >= 0) return take_pending_key();
  if (!input_ready_now()) return console_no_key;
  unsigned char byte = 0;
  const ssize_t got = read(STDIN_FILENO, &byte, 1);
  if (got != 1) return got < 0 && errno == EINTR ? console_no_key : console_end_of_input;
  return byte == escape ? key_after_escape() : byte;
}

void console_end_polling() {
  if (!polling) return;
  restore_terminal();
  remove_handlers();
  polling = false;
}

void console_drop_typed_keys() {
  if (!isatty(STDIN_FILENO)) return;
  pending_key = -1;
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void console_sleep_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
