#include "platform/debug_output.h"

#include <unistd.h>

#include <atomic>

namespace Zorva::Platform {
namespace {
std::atomic<bool> g_silent{false};
} // namespace

void SilenceDebugOutput()
{
    g_silent.store(true);
}

void DebugOutput(std::string_view utf8)
{
    if (g_silent.load())
        return;
    // One write call, so lines from several threads do not interleave.
    const char* p = utf8.data();
    size_t left = utf8.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace Zorva::Platform
