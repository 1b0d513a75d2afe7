#include "book/wipe_hold.h"

#include <cstdlib>

namespace Zorva::GUI {

CWipeHold::CWipeHold()
{
    const char* folder = std::getenv("ZORVA_TEST_WIPE_HOLD");
    if (folder == nullptr || *folder == '\0')
        return;
    folder_ = folder;
    if (folder_.back() != '/')
        folder_.push_back('/');
    Start();
}

CWipeHold::~CWipeHold()
{
    wait_.Cancel();
    Join();
}

void CWipeHold::Run()
{
    if (wait_.WaitUntilExists(folder_ + "wipe-go"))
        go_.store(true);
}

bool CWipeHold::Holds(double elapsed, double duration)
{
    if (folder_.empty() || released_ || elapsed < duration / 2)
        return false;
    if (go_.load()) {
        released_ = true;
        return false;
    }
    // The first held frame is drawn after this call and presented before the next one; two
    // frames later the screen surely shows the half-way picture.
    constexpr int kFramesBeforeTelling = 3;
    if (++heldFrames_ == kFramesBeforeTelling)
        Platform::TouchFile(folder_ + "wipe-held");
    return true;
}

} // namespace Zorva::GUI
