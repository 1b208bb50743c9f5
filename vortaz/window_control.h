#ifndef VORTAZ_WINDOW_CONTROL_H
#define VORTAZ_WINDOW_CONTROL_H

// What the program adds to the frame loop on request or from the window:
// a frame cap, all meters on one line, keys in the window (ESC and q quit,
// f toggles full screen), and how the exit hook ends the channels after
// the way the program came to its end.

#include <cstddef>

struct frame_options {
    int fps_cap = 0;          // at most this many frames a second; 0: no cap
    bool all_meters = false;  // every channel's meter on one line
};
extern frame_options frame_settings;

// The program's window only (the tests' shell has none): the keyboard and
// close callbacks of the current window, and the first-data wait's hook
// that keeps the window going and takes ESC from the console or window.
void install_window_controls();

void on_window_key(unsigned char key, int x, int y);
void on_window_close();

// End of an idle step: sleeps what is left of the frame's time under the
// cap; nothing without one.
void pace_frame();

// Every channel's level and bar on one line, each after its number, ended
// with a carriage return to be rewritten in place.
void print_all_meters();

// At exit: the meter line ended on standard error when that is a
// terminal; then whether each channel waits for its key. Not after a quit
// key, nor when the window went without being closed (the display's
// connection broke), which standard error is told of. The keys typed while
// the window drew are dropped at the close (on_window_close).
bool exit_waits_for_keys();
// Tells standard error which key the console waits for, after a close.
void prompt_for_stop_key(std::size_t channel_index);

#endif
