#ifndef VORTAZ_TEST_CHILD_PROCESS_H
#define VORTAZ_TEST_CHILD_PROCESS_H

// A program run by the test with its standard input fed by the test and its
// standard output collected as it comes; stopped by its pid.

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// How a child is started beyond its arguments.
struct child_options {
    // Receives the child's standard output instead of the collector.
    std::string stdout_file;
    // Receives the child's standard error instead of the test's own.
    std::string stderr_file = {};
    // Standard input is a pseudo-terminal (the child's controlling one)
    // instead of a pipe, for programs that read keys from a console; what
    // the child writes to the terminal itself is read and dropped.
    bool terminal_input = false;
    // The child writes text-mode lines (CR LF, as Windows programs do):
    // collected with LF alone, so that a lone CR still shows.
    bool crlf_lines = false;
    // With terminal_input: standard error goes to the terminal as well,
    // and what the child writes there is kept (terminal_output).
    bool stderr_on_terminal = false;
};

class child_process {
public:
    // argv[0] is looked up on PATH; stdout_file, when given, receives the
    // child's standard output instead of the collector.
    explicit child_process(const std::vector<std::string>& argv, const std::string& stdout_file = "");
    child_process(const std::vector<std::string>& argv, const child_options& options);
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }
    void send(const std::string& bytes);
    void close_input();
    std::string output();
    // What the child wrote to its terminal (with stderr_on_terminal).
    std::string terminal_output();
    // Waits until the collected output holds `text` after byte `from`;
    // returns its position, or npos after timeout_ms.
    std::size_t wait_for(const std::string& text, std::size_t from, int timeout_ms);
    bool running();
    // Exit status once the child ended within timeout_ms, -1 otherwise;
    // 128 + signal for a child ended by a signal.
    int wait_exit(int timeout_ms);
    void terminate();

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::mutex lock_;
    std::string collected_;
    std::string terminal_collected_;
    std::thread reader_;
    std::thread terminal_reader_;
    std::atomic<bool> stop_terminal_reader_{false};
};

#endif
