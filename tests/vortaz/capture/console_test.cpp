// The console layer on a real pseudo-terminal and on a pipe.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "console.h"
#include "console_redirect.h"

namespace {

TEST(console_read_key, pipe_gives_each_byte_then_end_of_input) {
  keys_on_stdin keys("a\x1b[A\x1b\xff");
  EXPECT_EQ(console_read_key(), 'a');
  for (int byte : {27, int{'['}, int{'A'}, 27}) EXPECT_EQ(console_read_key(), byte);  // no sequences
  EXPECT_EQ(console_read_key(), 255);  // a byte of 255 is a key, not the end
  EXPECT_EQ(console_read_key(), console_end_of_input);
  EXPECT_EQ(console_read_key(), console_end_of_input);
}

#ifndef _WIN32  // the Windows console: windows/console_windows_test.cpp
// A pseudo-terminal whose slave side becomes the standard input of a child.
class terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    ASSERT_TRUE(cooked_.c_lflag & ICANON);
    ASSERT_TRUE(cooked_.c_lflag & ECHO);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(slave_);
    close(master_);
  }

  // The child reads one key from the terminal and exits with its value.
  void start_reader() {
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      dup2(slave_, STDIN_FILENO);
      _exit(console_read_key() & 0xff);
    }
  }

  // Waits until the child has the terminal in its key mode.
  bool reader_waits() {
    for (int i = 0; i < 5000; ++i) {
      termios now{};
      tcgetattr(slave_, &now);
      if (!(now.c_lflag & ICANON)) {
        EXPECT_FALSE(now.c_lflag & ECHO);
        EXPECT_TRUE(now.c_lflag & ISIG);  // Ctrl-C still ends the program
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  int wait_child() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return status;
  }

  void expect_cooked_again() {
    termios now{};
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_EQ(now.c_lflag, cooked_.c_lflag);
    EXPECT_EQ(now.c_cc[VMIN], cooked_.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VTIME], cooked_.c_cc[VTIME]);
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  termios cooked_{};
};

TEST_F(terminal, one_key_without_enter_and_without_echo) {
  for (char key : {'x', '\x1b'}) {
    SCOPED_TRACE(static_cast<int>(key));
    start_reader();
    ASSERT_TRUE(reader_waits());
    ASSERT_EQ(write(master_, &key, 1), 1);  // no line end follows
    const int status = wait_child();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<unsigned char>(key));
    pollfd echo{master_, POLLIN, 0};
    EXPECT_EQ(poll(&echo, 1, 50), 0) << "the key was echoed";
    expect_cooked_again();
  }
}

// What the terminal sends, in pieces written a few milliseconds apart (ssh
// or a slow line splits a key's sequence so), and the keys read from it.
// A "z" pressed later follows each case: nothing of the sequence is left
// behind and no byte of the next key is swallowed.
TEST_F(terminal, a_cursor_key_is_one_key_and_not_escape) {
  const struct {
    std::vector<std::string> pieces;
    std::vector<int> keys;
  } cases[] = {
      {{"\x1b"}, {27}},
      {{"\x1b[A"}, {console_extended_key}},          // cursor up
      {{"\x1bOP"}, {console_extended_key}},          // F1
      {{"\x1b[15~"}, {console_extended_key}},        // F5
      {{"\x1b[1;5C"}, {console_extended_key}},       // Ctrl+cursor right
      {{"\x1b", "[A"}, {console_extended_key}},      // split after the ESC
      {{"\x1b[", "1;5", "C"}, {console_extended_key}},
      {{"\x1bO", "P"}, {console_extended_key}},
      {{"\x1bx"}, {27, 'x'}},                        // no sequence begins with x
      {{"\x1b\x1b[B"}, {27, console_extended_key}},
      {{"\x1b[", "\t"}, {console_extended_key, '\t'}},  // no CSI byte
  };
  for (const auto &c : cases) {
    std::string sent;
    for (const auto &piece : c.pieces) sent += piece + "|";
    SCOPED_TRACE(sent);
    // A piece that came later than the reader's wait for it tells nothing:
    // on a busy machine the case is tried again.
    bool tried = false;
    for (int attempt = 0; attempt < 5 && !tried; ++attempt) {
      tcflush(slave_, TCIFLUSH);  // whatever a failed case left unread
      int results[2];
      ASSERT_EQ(pipe(results), 0);
      child_ = fork();
      ASSERT_GE(child_, 0);
      if (child_ == 0) {
        dup2(slave_, STDIN_FILENO);
        for (size_t i = 0; i <= c.keys.size(); ++i) {
          const int key = console_read_key();
          if (write(results[1], &key, sizeof key) != sizeof key) _exit(1);
        }
        _exit(0);
      }
      close(results[1]);
      ASSERT_TRUE(reader_waits());
      const auto first_piece = std::chrono::steady_clock::now();
      for (size_t i = 0; i < c.pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string &piece = c.pieces[i];
        ASSERT_EQ(write(master_, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      }
      const bool in_time =
          std::chrono::steady_clock::now() - first_piece < std::chrono::milliseconds(30);
      // The next key comes apart from the first, as a later press would;
      // if it comes sooner it is still the next key.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(write(master_, "z", 1), 1);
      // A reader that swallowed a key waits for ever: 5 s (100 times the
      // wait for a sequence) end it.
      std::vector<int> keys;
      int key = 0;
      pollfd result{results[0], POLLIN, 0};
      while (poll(&result, 1, 5000) == 1 && read(results[0], &key, sizeof key) == sizeof key)
        keys.push_back(key);
      close(results[0]);
      kill(child_, SIGKILL);
      const int status = wait_child();
      if (!in_time) continue;
      tried = true;
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      std::vector<int> expected = c.keys;
      expected.push_back('z');
      EXPECT_EQ(keys, expected);
      expect_cooked_again();
    }
    EXPECT_TRUE(tried) << "the pieces never came within 30 ms of each other";
  }
}

// Every signal whose default action ends the process, the core-dumping ones
// and the real-time ones too: the terminal has its settings back, and the
// process still dies of the signal itself.
TEST_F(terminal, settings_come_back_when_a_signal_ends_the_wait) {
  std::vector<int> signals = {
      SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1,
      SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
      SIGPROF, SIGPOLL, SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX,
  };
  for (int signal_number : signals) {
    SCOPED_TRACE(std::to_string(signal_number) + " " + strsignal(signal_number));
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      // The default action, whatever a sanitizer's runtime installed, and
      // no core file left behind by the ones that dump core.
      signal(signal_number, SIG_DFL);
      prctl(PR_SET_DUMPABLE, 0);
      dup2(slave_, STDIN_FILENO);
      _exit(console_read_key() & 0xff);
    }
    ASSERT_TRUE(reader_waits());
    ASSERT_EQ(kill(child_, signal_number), 0);
    const int status = wait_child();
    ASSERT_TRUE(WIFSIGNALED(status));  // still ended by the signal itself
    EXPECT_EQ(WTERMSIG(status), signal_number);
    expect_cooked_again();
    // A terminal left in key mode fails every later signal: start afresh.
    tcsetattr(slave_, TCSANOW, &cooked_);
  }
}

TEST_F(terminal, key_mode_comes_back_when_a_stopped_wait_continues) {
  start_reader();
  ASSERT_TRUE(reader_waits());
  ASSERT_EQ(kill(child_, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child_, &status, WUNTRACED), child_);
  ASSERT_TRUE(WIFSTOPPED(status));
  // What a job-control shell does while the program is stopped.
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &cooked_), 0);
  ASSERT_EQ(kill(child_, SIGCONT), 0);
  ASSERT_TRUE(reader_waits());
  ASSERT_EQ(write(master_, "k", 1), 1);
  status = wait_child();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 'k');
  expect_cooked_again();
}

TEST_F(terminal, an_ignored_signal_does_not_end_the_wait) {
  child_ = fork();
  ASSERT_GE(child_, 0);
  if (child_ == 0) {
    signal(SIGHUP, SIG_IGN);
    dup2(slave_, STDIN_FILENO);
    _exit(console_read_key() & 0xff);
  }
  ASSERT_TRUE(reader_waits());
  ASSERT_EQ(kill(child_, SIGHUP), 0);
  ASSERT_EQ(write(master_, "k", 1), 1);
  const int status = wait_child();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 'k');
  expect_cooked_again();
}

#endif

TEST(console_sleep_ms, sleeps_at_least_as_long_as_asked) {
  const auto start = std::chrono::steady_clock::now();
  console_sleep_ms(5);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
}

}  // namespace
