#include "child_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

child_process::child_process(const std::vector<std::string>& argv, const std::string& stdout_file)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        if (stdout_file.empty()) {
            dup2(out[1], 1);
        } else {
            int f = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(f, 1);
        }
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    signal(SIGPIPE, SIG_IGN);
    reader_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> g(lock_);
            collected_.append(buf, std::size_t(n));
        }
    });
}

child_process::~child_process()
{
    terminate();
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

std::size_t child_process::wait_for(const std::string& text, std::size_t from, int timeout_ms)
{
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
    if (reaped_ || pid_ <= 0)
        return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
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
        kill(pid_, SIGTERM);
        if (wait_exit(3000) < 0) {
            kill(pid_, SIGKILL);
            wait_exit(3000);
        }
    }
}
