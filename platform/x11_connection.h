// Connections of the layer's own to the X server, for questions that must not go through SDL's
// connection from another thread (the display layout, the system cursor).
#pragma once

#include <memory>

struct _XDisplay;

namespace Zorva::Platform {

// An owned connection to $DISPLAY; closed when the owner goes.
class X11Connection {
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    // Null when no server can be reached.
    ::_XDisplay* Get() const { return display_; }

private:
    ::_XDisplay* display_ = nullptr;
};

// The main thread's connection for reading the display layout, opened on first use and kept until
// StopVideo; null without a server.
::_XDisplay* QueryConnection();
void CloseQueryConnection();

} // namespace Zorva::Platform
