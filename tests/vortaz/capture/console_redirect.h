#ifndef VORTAZ_TESTS_CONSOLE_REDIRECT_H
#define VORTAZ_TESTS_CONSOLE_REDIRECT_H

// Puts the console of the code under test on files: keys come from a pipe on
// standard input (end of input after the last one), and standard output goes
// to a temporary file the test reads back.

#include <string>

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
  std::string text();  // everything written so far

 private:
  int saved_stdout_;
  std::string path_;
};

// A fresh temporary file name (the file exists, empty).
std::string temporary_file();
std::string read_whole_file(const std::string &path);

#endif
