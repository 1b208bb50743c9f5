#ifndef VORTAZ_TEST_X_WINDOW_H
#define VORTAZ_TEST_X_WINDOW_H

// What a user does to the visualizer's window, done through Xlib: find it
// by its title, take a picture of it, and press its close button.

#include "frame_image.h"

#include <string>

// The mapped top-level window with this exact title on $DISPLAY, or 0 when
// none shows up within timeout_ms.
unsigned long find_window(const std::string& title, int timeout_ms);

// The window's contents as the screen shows them, the part on screen only:
// without a window manager freeglut places the window at (-1, -1).
bool grab_window(unsigned long window, frame_image& image);

// Sends WM_DELETE_WINDOW, as a window manager's close button does (a
// destroy, as xdotool's windowclose does, is not a close request).
bool close_window(unsigned long window);

// Presses and releases the key of this keysym ("Escape", "q", "f") in the
// window, as the keyboard does when the window has the focus.
bool press_key(unsigned long window, const std::string& keysym);

#endif
