// Diagnostic output for developers: one line of text to standard error.
#pragma once

#include <string_view>

namespace Zorva::Platform {

void DebugOutput(std::string_view utf8);

// From now on nothing is written: for the fuzzers, whose inputs nearly all fail on purpose and
// would otherwise spend their time writing the failures out.
void SilenceDebugOutput();

} // namespace Zorva::Platform
