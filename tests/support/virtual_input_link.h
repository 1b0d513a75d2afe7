// The test's end of the virtual input devices inside a program under test (a game controller, a
// touch screen; see virtual_input_preload.cpp): the socket the program's preloaded helper connects
// to, and the environment that makes the program load it.
#pragma once

#include "tests/support/test_support.h"

#include <chrono>
#include <map>
#include <string>

namespace Zorva::Testing {

class VirtualInputLink {
public:
    VirtualInputLink();
    ~VirtualInputLink();
    VirtualInputLink(const VirtualInputLink&) = delete;
    VirtualInputLink& operator=(const VirtualInputLink&) = delete;

    // What the program's environment needs for the helper to load and connect.
    std::map<std::string, std::string> Environment() const;
    // Waits for the program's helper to connect.
    bool Accept(std::chrono::milliseconds timeout);
    // Sends one command and waits for its answer; true when it is "ok".
    bool Send(const std::string& command);

private:
    TempFolder folder_;
    int listener_ = -1;
    int connection_ = -1;
};

} // namespace Zorva::Testing
