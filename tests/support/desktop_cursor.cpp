/*
 * Opens its own display connection, fetches the current cursor image through XFixes and reports it
 * shown when any pixel has a nonzero top (alpha) byte. An unreachable display or a missing image
 * counts as not shown.
 */
#include "tests/support/desktop_cursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace Zorva::Testing {

bool DesktopCursorShown()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    bool shown = false;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display); image != nullptr) {
        for (int i = 0; i < image->width * image->height && !shown; ++i)
            shown = (image->pixels[i] >> 24) != 0;
        XFree(image);
    }
    XCloseDisplay(display);
    return shown;
}

} // namespace Zorva::Testing
