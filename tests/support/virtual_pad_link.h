// The test's end of a virtual game controller inside a program under test (see
// virtual_pad_preload.cpp): the socket the program's preloaded helper connects to, and the
// environment that makes the program load it.
#pragma once

#include "tests/support/test_support.h"

#include <chrono>
#include <map>
#include <string>

namespace Zorva::Testing {

class VirtualPadLink {
public:
    VirtualPadLink();
    ~VirtualPadLink();
    VirtualPadLink(const VirtualPadLink&) = delete;
    VirtualPadLink& operator=(const VirtualPadLink&) = delete;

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
