#ifndef VORTAZ_TEST_XVFB_DISPLAY_H
#define VORTAZ_TEST_XVFB_DISPLAY_H

#include <string>
#include <sys/types.h>

// A private X server for one test process: Xvfb picks a free display number
// and reports it through -displayfd, so tests running in parallel never
// share a display. Stopped by its pid on destruction, and ended by the
// kernel when the thread that made it dies without destructing it.
class xvfb_display {
public:
    xvfb_display();
    ~xvfb_display();
    xvfb_display(const xvfb_display&) = delete;
    xvfb_display& operator=(const xvfb_display&) = delete;

    bool ok() const { return pid_ > 0 && !name_.empty(); }
    // ":N", also exported as DISPLAY.
    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

#endif
