// Entry of Book.
#include "app/application.h"

#include "kernel/exceptions.h"
#include "platform/fault_guard.h"
#include "platform/main_window.h"
#include "platform/termination.h"

#include <cstddef>
#include <malloc.h>

namespace Zorva::App {
// The icon's PNG, put into the program by the build.
extern const unsigned char kProgramIconPng[];
extern const std::size_t kProgramIconPngSize;
} // namespace Zorva::App

namespace {
// Payloads and region maps are megabytes each, made on the loading workers and freed on the render
// thread once their textures exist. Left to the allocator's sliding threshold they land in the
// workers' arenas after the first few, which keep them after they are freed; from this size on
// they are mapped on their own and given back to the system as soon as they go.
constexpr int kOwnMappingFrom = 1024 * 1024;
} // namespace

int main(int argc, char** argv)
{
    ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    // A processor fault anywhere marks the program as going down and ends it with exit code 1.
    Zorva::Platform::InstallFaultGuard([] { Zorva::QuitRequested.store(true); });
    Zorva::Platform::CatchTermination();
    // Before any of SDL's threads exists.
    Zorva::Platform::PrepareVideo();
    return Zorva::App::ApplicationMain(argc, argv, {Zorva::App::kProgramIconPng, Zorva::App::kProgramIconPngSize});
}
