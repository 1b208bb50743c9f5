#ifndef VORTAZ_TESTS_CONSOLE_REDIRECT_H
#define VORTAZ_TESTS_CONSOLE_REDIRECT_H

// Puts the console of the code under test on files: keys come from a pipe on
// standard input (end of input after the last one), and standard output goes
// to a temporary file the test reads back.

#include <fcntl.h>
#include <string>

// Console text goes to its files byte for byte (no CR before each LF on
// Windows): open them with O_BINARY, which POSIX does not need.
#ifndef O_BINARY
constexpr int O_BINARY = 0;
#endif

// While alive, standard input is a pipe holding these bytes, then its end.
class keys_on_stdin {
 public:
  explicit keys_on_stdin(const std::string &keys);
  ~keys_on_stdin();
  keys_on_stdin(const keys_on_stdin &) = delete;
  keys_on_stdin &operator=(const keys_on_stdin &) = delete;

 private:
  int saved_stdin_;
};

// While alive, standard output (printf and std::cout) goes to a file.
class captured_stdout {
 public:
  captured_stdout();
  ~captured_stdout();
  captured_stdout(const captured_stdout &) = delete;
  captured_stdout &operator=(const captured_stdout &) = delete;
  std::string text();  // everything written so far, buffers flushed first
  // What has reached standard output without a flush from the test: text
  // that the code under test held back in a buffer is missing.
  std::string written();

 private:
  int saved_stdout_;
  std::string path_;
};

// While alive, standard error goes to a file.
class captured_stderr {
 public:
  captured_stderr();
  ~captured_stderr();
  captured_stderr(const captured_stderr &) = delete;
  captured_stderr &operator=(const captured_stderr &) = delete;
  std::string text();  // everything written so far

 private:
  int saved_stderr_;
  std::string path_;
};

// While alive, a call of exit (what ESC in a set-up menu does) ends the
// test process with status 1 and a message on standard error, instead of
// ending it with 0, which a test runner would take for a pass.
class exit_fails {
 public:
  exit_fails();
  ~exit_fails();
  exit_fails(const exit_fails &) = delete;
  exit_fails &operator=(const exit_fails &) = delete;
};

// A fresh temporary file name (the file exists, empty).
std::string temporary_file();
// A file for a death test's child to write and its parent to read: on
// Windows the child is the test program started again, which runs the test
// up to the death test once more, so there the n-th call gives the same
// name in both, in a directory the parent hands down in the environment.
std::string exit_test_file();
std::string read_whole_file(const std::string &path);

#endif
