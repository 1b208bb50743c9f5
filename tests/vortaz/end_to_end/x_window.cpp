/*
 * Looks at and acts on a window from the outside, as a second X client. Each public function opens
 * its own connection and drops it on return, which works because window ids belong to the server,
 * so the id from find_window stays usable in the other calls. Without a display they return 0 or
 * false.
 */
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Xlib reports errors through a process-wide handler; a window that goes
// away while we look at it must not end the test.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Depth-first: the window itself is tested before its children, and the first match ends the walk.
// IsViewable also demands that every ancestor is mapped, so a hidden window with the right title
// is passed over, though its children are still searched.
Window search(Display* dpy, Window w, const std::string& title)
{
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        const bool same = title == name;
        XFree(name);
        XWindowAttributes a;
        if (same && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned int k = 0; k < n && !found; ++k)
            found = search(dpy, children[k], title);
        if (children)
            XFree(children);
    }
    return found;
}

// The display is opened by the member initializer, before the constructor body runs. It may be
// null, so callers test it first. The error handler is not put back at the end, since it holds for
// the whole process.
struct connection {
    Display* dpy = XOpenDisplay(nullptr);
    connection() { XSetErrorHandler(ignore_x_errors); }
    ~connection()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

} // namespace

unsigned long find_window(const std::string& title, int timeout_ms)
{
    connection c;
    if (!c.dpy)
        return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        Window w = search(c.dpy, DefaultRootWindow(c.dpy), title);
        // Tested after the search, so even a timeout of 0 looks once.
        if (w || std::chrono::steady_clock::now() > end)
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool grab_window(unsigned long window, frame_image& image)
{
    connection c;
    if (!c.dpy)
        return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(c.dpy, window, &a))
        return false;
    Window root = DefaultRootWindow(c.dpy), child;
    int x = 0, y = 0;
    XTranslateCoordinates(c.dpy, window, root, 0, 0, &x, &y, &child);
    XWindowAttributes ra;
    XGetWindowAttributes(c.dpy, root, &ra);
    // The on-screen part of the window, read from the root window.
    const int left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
    // XGetImage fails if the rectangle leaves the root window, hence the clipping. A 640 wide
    // window at x = -1 gives left 0 and right 639, a picture 639 wide.
    const int right = std::min(x + a.width, ra.width), bottom = std::min(y + a.height, ra.height);
    if (right <= left || bottom <= top)
        return false;
    XImage* img = XGetImage(c.dpy, root, left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes,
                            ZPixmap);
    if (!img)
        return false;
    image.width = right - left;
    image.height = bottom - top;
    image.rgb.assign(std::size_t(image.width) * image.height * 3, 0);
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col) {
            const unsigned long p = XGetPixel(img, col, row);
            std::uint8_t* out = &image.rgb[(std::size_t(row) * image.width + col) * 3];
            // Masks out one channel and shifts it down to bit 0: with a red mask of 0xff0000,
            // pixel 0x123456 gives 0x12.
            out[0] = std::uint8_t((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
            out[1] = std::uint8_t((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
            out[2] = std::uint8_t((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
        }
    XDestroyImage(img);
    return true;
}

bool close_window(unsigned long window)
{
    connection c;
    if (!c.dpy)
        return false;
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(c.dpy, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib send the data as longs, which is why data.l is filled.
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(c.dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(c.dpy, window, False, NoEventMask, &e) != 0;
    // Waits until the server has processed the event before the connection goes.
    XSync(c.dpy, False);
    return sent;
}

bool press_key(unsigned long window, const std::string& keysym)
{
    connection c;
    if (!c.dpy)
        return false;
    const KeySym sym = XStringToKeysym(keysym.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(c.dpy, sym);
    // Keycode 0 stands for both an unknown name and a keysym missing from the keyboard map.
    if (!code)
        return false;
    bool sent = true;
    for (int type : {KeyPress, KeyRelease}) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xkey.type = type;
        e.xkey.display = c.dpy;
        e.xkey.window = window;
        e.xkey.root = DefaultRootWindow(c.dpy);
        e.xkey.subwindow = None;
        e.xkey.time = CurrentTime;
        e.xkey.same_screen = True;
        e.xkey.keycode = code;
        // The call stands left of "&& sent" so that the release goes out even if the press failed.
        sent = XSendEvent(c.dpy, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e) != 0 && sent;
    }
    XSync(c.dpy, False);
    return sent;
}
