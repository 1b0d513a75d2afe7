// A test-only hold on loading, so a desktop test can catch the loading page for as long as it
// needs instead of racing it. With ZORVA_TEST_HOLD="<stage>[,<stage>...]:<folder>" set, the
// searcher stops before each named stage (0, 3, 6 or 11, the stage it is queued for), creates
// "held-<stage>" in the folder and goes on once "go-<stage>" appears there or the hold is released.
// Without the variable nothing is read, created or waited for.
#pragma once

#include "platform/file_wait.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zorva::File {

class CStageHold {
public:
    CStageHold();
    // The searcher's worker, before it lists the stage's folders.
    void Before(std::uint32_t stage);
    // Ends every hold, now and later: the program is closing. Any thread.
    void Release();

    // The parse of the variable's value; false (and nothing held) when it is malformed.
    static bool Parse(const std::string& value, std::vector<std::uint32_t>& stages, std::string& folder);

private:
    std::vector<std::uint32_t> stages_;
    std::string folder_;
    std::unique_ptr<Platform::FileWait> wait_;
};

} // namespace Zorva::File
