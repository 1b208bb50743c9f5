/*
 * Swaps the process's standard descriptors for a pipe or temporary files while an object lives,
 * and puts them back in its destructor. Each redirection keeps a dup of the old descriptor, points
 * the standard one elsewhere with dup2 and later reverses this, so nested objects must end in
 * reverse order of creation. Captured text is read back through the file's path, not the
 * descriptor. A separate flag, shared with an atexit handler, turns a call of exit into a failure.
 */
#include "console_redirect.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>
#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#endif

keys_on_stdin::keys_on_stdin(const std::string &keys) : saved_stdin_(dup(STDIN_FILENO)) {
  int ends[2];
#ifdef _WIN32
  if (_pipe(ends, 4096, _O_BINARY) != 0) throw std::runtime_error("pipe");
#else
  if (pipe(ends) != 0) throw std::runtime_error("pipe");
#endif
  // All keys are written before anything reads, so they must fit in the pipe's buffer or this
  // write blocks.
  if (write(ends[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("write keys");
  // With the last write end closed, a reader gets end of input after the final key instead of
  // blocking.
  close(ends[1]);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
}

keys_on_stdin::~keys_on_stdin() {
  dup2(saved_stdin_, STDIN_FILENO);
  close(saved_stdin_);
}

std::string temporary_file() {
  const char *dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/vortaz-capture-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  return pattern;
}

#ifdef _WIN32
std::string exit_test_file() {
  static const std::string dir = [] {
    const char *inherited = std::getenv("VORTAZ_EXIT_TEST_DIR");
    if (inherited && *inherited) return std::string(inherited);
    std::string made = temporary_file();
    std::remove(made.c_str());
    _mkdir(made.c_str());
    _putenv(("VORTAZ_EXIT_TEST_DIR=" + made).c_str());
    return made;
  }();
  static int count = 0;
  const std::string path = dir + "/" + std::to_string(++count);
  // Append mode creates the file if needed but keeps what the other process has already written to
  // it.
  std::fclose(std::fopen(path.c_str(), "ab"));
  return path;
}
#else
std::string exit_test_file() { return temporary_file(); }
#endif

std::string read_whole_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

captured_stdout::captured_stdout() : saved_stdout_(-1), path_(temporary_file()) {
  // Text buffered before the capture must reach the old output, not the file.
  std::cout.flush();
  std::fflush(stdout);
  saved_stdout_ = dup(STDOUT_FILENO);
  FILE *f = std::fopen(path_.c_str(), "wb");
  dup2(fileno(f), STDOUT_FILENO);
  std::fclose(f);
  // On a file standard output is fully buffered, as it is under a test
  // runner's pipe, but not on a terminal: a missing flush must show either way.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
}

captured_stdout::~captured_stdout() {
  std::cout.flush();
  // Flushed before the switch back, or leftover captured text would land on the restored output.
  std::fflush(stdout);
  dup2(saved_stdout_, STDOUT_FILENO);
  close(saved_stdout_);
  std::setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  std::remove(path_.c_str());
}

std::string captured_stdout::text() {
  std::cout.flush();
  std::fflush(stdout);
  return read_whole_file(path_);
}

std::string captured_stdout::written() { return read_whole_file(path_); }

captured_stderr::captured_stderr() : saved_stderr_(-1), path_(temporary_file()) {
  std::fflush(stderr);
  saved_stderr_ = dup(STDERR_FILENO);
  FILE *f = std::fopen(path_.c_str(), "wb");
  dup2(fileno(f), STDERR_FILENO);
  std::fclose(f);
}

captured_stderr::~captured_stderr() {
  std::fflush(stderr);
  dup2(saved_stderr_, STDERR_FILENO);
  close(saved_stderr_);
  std::remove(path_.c_str());
}

std::string captured_stderr::text() {
  std::fflush(stderr);
  return read_whole_file(path_);
}

namespace {
bool exit_is_a_failure = false;

void fail_on_exit() {
  // An atexit handler cannot be unregistered, so the flag decides whether it acts.
  if (!exit_is_a_failure) return;
  std::fputs("the code under test called exit\n", stderr);
  // Ends at once with status 1; calling exit again from its own handler is undefined.
  _exit(1);
}
}  // namespace

exit_fails::exit_fails() {
  static const bool registered = std::atexit(fail_on_exit) == 0;
  (void)registered;
  exit_is_a_failure = true;
}

exit_fails::~exit_fails() { exit_is_a_failure = false; }
