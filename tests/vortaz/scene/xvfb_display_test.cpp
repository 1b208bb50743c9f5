// The private X server goes away with its owner on every path: destruction,
// and an owner killed outright (a test's timeout or crash).
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Reaps PID (a child of this process) within the bound; false if it still runs.
bool reaped_within(pid_t pid, std::chrono::seconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(XvfbDisplay, ServesItsDisplayUntilDestroyed)
{
    pid_t pid = -1;
    {
        xvfb_display display;
        ASSERT_TRUE(display.ok());
        EXPECT_EQ(display.name(), getenv("DISPLAY"));
        pid = display.pid();
        EXPECT_EQ(kill(pid, 0), 0);
    }
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(XvfbDisplay, EndsWhenItsOwnerIsKilled)
{
    // The orphaned server is handed to this process, so it can be reaped here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        close(fds[0]);
        xvfb_display display;
        const pid_t pid = display.ok() ? display.pid() : -1;
        if (write(fds[1], &pid, sizeof pid) != sizeof pid)
            _exit(1);
        pause();
        _exit(0);
    }
    close(fds[1]);
    pid_t server = -1;
    const ssize_t n = read(fds[0], &server, sizeof server);
    close(fds[0]);
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof server));
    ASSERT_GT(server, 0) << "no Xvfb";
    // It gets SIGTERM at once; 20 s is generous for a loaded machine.
    const bool ended = reaped_within(server, std::chrono::seconds(20));
    if (!ended) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
    EXPECT_TRUE(ended) << "Xvfb outlived the process that started it";
}

}  // namespace
