/*
 * Runs a program with its input fed through a pipe or a pseudo-terminal, while background threads
 * collect what it writes. The constructor forks and starts the readers; they append under lock_,
 * which output(), terminal_output() and wait_for() take to look. running() is the one place that
 * reaps the child and notes its status, so wait_exit() and terminate() go through it.
 */
#include "child_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

child_process::child_process(const std::vector<std::string>& argv, const std::string& stdout_file)
    : child_process(argv, child_options{stdout_file})
{
}

// If a step before the fork fails, pid_ and in_ stay -1: running() is then false and send() does
// nothing.
child_process::child_process(const std::vector<std::string>& argv, const child_options& options)
{
    int in[2], out[2];
    if (options.terminal_input) {
        // The master side stands in for the pipe's write end.
        in[1] = posix_openpt(O_RDWR | O_NOCTTY);
        if (in[1] < 0 || grantpt(in[1]) != 0 || unlockpt(in[1]) != 0)
            return;
        in[0] = -1;
    } else if (pipe(in) != 0) {
        return;
    }
    if (pipe(out) != 0)
        return;
    const std::string terminal = options.terminal_input ? ptsname(in[1]) : "";
    pid_ = fork();
    if (pid_ == 0) {
        if (options.terminal_input) {
            // A session of its own, with the terminal as its controlling one.
            setsid();
            // Opened after setsid() and without O_NOCTTY, which on Linux makes it the new
            // session's controlling terminal.
            in[0] = open(terminal.c_str(), O_RDWR);
        }
        dup2(in[0], 0);
        if (options.stdout_file.empty()) {
            dup2(out[1], 1);
        } else {
            int f = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(f, 1);
        }
        if (options.terminal_input && options.stderr_on_terminal)
            dup2(in[0], 2);
        else if (!options.stderr_file.empty())
            dup2(open(options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // The duplicates on 0 and 1 stay open. If the child kept the write end of its input pipe,
        // it would never see the end of its input.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Returns only on failure; wait_exit() then gives 127. _exit() skips the exit handlers and
        // buffered output copied from the test.
        execvp(args[0], args.data());
        _exit(127);
    }
    if (in[0] >= 0)
        close(in[0]);
    // With this end open in the test, the reader would never see the end of the output.
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    // Holds for the whole test process: writing to a child that has ended then fails instead of
    // killing the test.
    signal(SIGPIPE, SIG_IGN);
    const bool crlf = options.crlf_lines;
    reader_ = std::thread([this, crlf] {
        char buf[4096];
        // Kept across reads, as a CR LF pair may be split between two buffers.
        bool held_cr = false;
        for (;;) {
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> g(lock_);
            if (!crlf) {
                collected_.append(buf, std::size_t(n));
                continue;
            }
            // A CR is held until the next byte tells whether it ends a line.
            for (ssize_t i = 0; i < n; ++i) {
                // From CR CR LF the collector keeps CR LF: the second CR releases the first, and
                // the LF drops the second.
                if (held_cr && buf[i] != '\n')
                    collected_ += '\r';
                held_cr = buf[i] == '\r';
                if (!held_cr)
                    collected_ += buf[i];
            }
        }
        std::lock_guard<std::mutex> g(lock_);
        if (held_cr)
            collected_ += '\r';
    });
    // Others (a console host the child started) may keep the terminal
    // open after the child ended: the reader looks for a stop request
    // between reads instead of waiting for the end of the terminal.
    if (options.terminal_input)
        terminal_reader_ = std::thread([this, master = in_] {
            char buf[4096];
            while (!stop_terminal_reader_.load()) {
                pollfd p{master, POLLIN, 0};
                // Returns after at most 100 ms without data, so that the stop flag is looked at
                // again.
                if (poll(&p, 1, 100) != 1)
                    continue;
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> g(lock_);
                terminal_collected_.append(buf, std::size_t(n));
            }
        });
}

child_process::~child_process()
{
    terminate();
    // The terminal reader has to be done before close_input() closes the descriptor it polls.
    stop_terminal_reader_.store(true);
    if (terminal_reader_.joinable())
        terminal_reader_.join();
    close_input();
    if (reader_.joinable())
        reader_.join();
    if (out_ >= 0)
        close(out_);
}

void child_process::send(const std::string& bytes)
{
    if (in_ >= 0 && !bytes.empty())
        (void)!write(in_, bytes.data(), bytes.size());
}

void child_process::close_input()
{
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

std::string child_process::output()
{
    std::lock_guard<std::mutex> g(lock_);
    return collected_;
}

std::string child_process::terminal_output()
{
    std::lock_guard<std::mutex> g(lock_);
    return terminal_collected_;
}

std::size_t child_process::wait_for(const std::string& text, std::size_t from, int timeout_ms)
{
    // The text is searched before the clock is checked, so even a timeout of 0 looks once.
    // Collected text is only appended to, so a returned position can serve as a later start.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            std::size_t at = collected_.find(text, from);
            if (at != std::string::npos)
                return at;
        }
        if (std::chrono::steady_clock::now() > end)
            return std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool child_process::running()
{
    // A reaped child must not be waited for again: waitpid() would fail and the child would count
    // as running.
    if (reaped_ || pid_ <= 0)
        return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        // Exit code 3 gives 3; an end by SIGTERM (15) gives 143.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int child_process::wait_exit(int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void child_process::terminate()
{
    if (running()) {
        // The child is not reaped yet, so its pid cannot have passed to another process. It gets 3
        // seconds to end before SIGKILL.
        kill(pid_, SIGTERM);
        if (wait_exit(3000) < 0) {
            kill(pid_, SIGKILL);
            wait_exit(3000);
        }
    }
}
