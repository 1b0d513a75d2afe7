#include "platform/system_cursor.h"

#include <X11/Xlib.h>

namespace Zorva::Platform {

std::optional<CursorPosition> SystemCursor::Position()
{
    ::Display* display = connection_.Get();
    if (display == nullptr)
        return std::nullopt;
    ::Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // Asked of the root window, which never goes away (a window that does would end the process
    // through Xlib's error handler).
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask))
        return std::nullopt;
    return CursorPosition{x, y};
}

} // namespace Zorva::Platform
