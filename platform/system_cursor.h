// Where the system cursor is on the screen, asked over a connection to the X server of the asker's
// own (SDL's connection belongs to the main thread). One thread per object.
#pragma once

#include "platform/x11_connection.h"

#include <optional>

namespace Zorva::Platform {

struct CursorPosition {
    int x = 0, y = 0;
};

class SystemCursor {
public:
    // Nothing when no server can be reached.
    std::optional<CursorPosition> Position();

private:
    X11Connection connection_;
};

} // namespace Zorva::Platform
