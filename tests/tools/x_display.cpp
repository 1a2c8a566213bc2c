#include "x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool ask_window_to_close(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool take_focus_away() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool window_pixels(unsigned long window, int& width, int& height, std::vector<uint32_t>& pixels) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XWindowAttributes a{};
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, window, &a))
        image = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image) {
        width = a.width;
        height = a.height;
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}
