#include "platform/x11_connection.h"

#include "platform/main_window.h"

#include <X11/Xlib.h>

namespace Zorva::Platform {
namespace {

// Main thread only. Left open at exit: closing a connection whose server has gone would end the
// process through Xlib's error handler.
X11Connection* g_query = nullptr;

} // namespace

// Natively on Wayland no X server is asked anything: connecting would only start a compositor's
// XWayland for nothing.
X11Connection::X11Connection()
    : display_(CurrentVideoBackend() == VideoBackend::Wayland ? nullptr : XOpenDisplay(nullptr))
{
}

X11Connection::~X11Connection()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

::_XDisplay* QueryConnection()
{
    if (g_query == nullptr)
        g_query = new X11Connection();
    return g_query->Get();
}

void CloseQueryConnection()
{
    delete g_query;
    g_query = nullptr;
}

} // namespace Zorva::Platform
