// Every fuzzer: almost every input is damaged on purpose, and the failures it raises would each
// write their lines to the debug output; silent, a target runs many more inputs.
#include "platform/debug_output.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Zorva::Platform::SilenceDebugOutput();
    return 0;
}
