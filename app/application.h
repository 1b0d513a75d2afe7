// The life of the Book process: message-display mode, the single-instance guard, the kernel object
// and the orderly end. Returns the process's exit code.
#pragma once

#include <cstddef>

namespace Zorva::App {

// The PNG the windows show as their icon (the build puts it into Book).
struct IconBytes {
    const unsigned char* png = nullptr;
    std::size_t size = 0;
};

int ApplicationMain(int argc, char** argv, IconBytes icon = {});

// The name of the single-instance lock.
inline constexpr const char* kInstanceLockName = "Kavrin-Colouring-Book";

} // namespace Zorva::App
