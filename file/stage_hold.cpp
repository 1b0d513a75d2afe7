/*
 * Reads ZORVA_TEST_HOLD once, at construction, into the stages to stop at and the folder to signal
 * in; only a valid value creates the file wait, so Before and Release do nothing without one.
 * Release cancels that wait from any thread.
 */
#include "file/stage_hold.h"

#include "kernel/exceptions.h"
#include "platform/debug_output.h"

#include <algorithm>
#include <cstdlib>

namespace Zorva::File {

bool CStageHold::Parse(const std::string& value, std::vector<std::uint32_t>& stages, std::string& folder)
{
    stages.clear();
    folder.clear();
    const size_t colon = value.find(':');
    // A colon with at least one character after it is required, so the folder is never empty and
    // back() below is valid.
    if (colon == std::string::npos || colon + 1 >= value.size())
        return false;
    std::uint32_t stage = 0;
    bool digits = false;
    // The loop includes the colon so it pushes the last number; "3,6:x" gives stages 3 and 6.
    for (size_t i = 0; i <= colon; ++i) {
        const char c = value[i];
        // Once stage reaches 1000, any further digit fails the parse, which keeps it far from
        // overflow.
        if (c >= '0' && c <= '9' && stage < 1000) {
            stage = stage * 10 + static_cast<std::uint32_t>(c - '0');
            digits = true;
        } else if ((c == ',' || c == ':') && digits) {
            stages.push_back(stage);
            stage = 0;
            digits = false;
        } else {
            stages.clear();
            return false;
        }
    }
    folder = value.substr(colon + 1);
    if (folder.back() != '/')
        folder.push_back('/');
    return true;
}

CStageHold::CStageHold()
{
    const char* value = std::getenv("ZORVA_TEST_HOLD");
    if (value == nullptr)
        return;
    if (!Parse(value, stages_, folder_)) {
        Platform::DebugOutput("ZORVA_TEST_HOLD is not <stage>[,<stage>...]:<folder>; nothing is held\n");
        return;
    }
    wait_ = std::make_unique<Platform::FileWait>();
}

void CStageHold::Before(std::uint32_t stage)
{
    if (!wait_ || std::find(stages_.begin(), stages_.end(), stage) == stages_.end() || !KeepWorking())
        return;
    const std::string name = std::to_string(stage);
    Platform::TouchFile(folder_ + "held-" + name);
    wait_->WaitUntilExists(folder_ + "go-" + name);
}

void CStageHold::Release()
{
    if (wait_)
        wait_->Cancel();
}

} // namespace Zorva::File
