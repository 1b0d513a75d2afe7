/*
 * Listens on a Unix socket in its own temporary folder, gives the program under test an
 * environment that preloads the input helper and names that socket, then accepts the helper's
 * connection and swaps one-line commands for one-line replies. Use it in order: construct, start
 * the program with Environment(), Accept, then Send.
 */
#include "tests/support/virtual_input_link.h"

#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace Zorva::Testing {
namespace {

std::string SocketPath(const TempFolder& folder)
{
    return (folder.Path() / "input").string();
}

} // namespace

VirtualInputLink::VirtualInputLink()
{
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath(folder_).c_str(), sizeof address.sun_path - 1);
    // Any failed step leaves listener_ at -1, so the failure shows up later as Accept returning
    // false.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 2) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
    }
}

VirtualInputLink::~VirtualInputLink()
{
    if (connection_ >= 0)
        ::close(connection_);
    if (listener_ >= 0)
        ::close(listener_);
}

std::map<std::string, std::string> VirtualInputLink::Environment() const
{
    // Beside whatever the test run itself preloads (the sanitizer runs keep modules loaded).
    std::string preload = ZORVA_VIRTUAL_INPUT_LIBRARY;
    // Example: with an outer LD_PRELOAD of "a.so", the value becomes the helper library, then
    // ":a.so"; an unset or empty outer value adds nothing.
    if (const char* outer = std::getenv("LD_PRELOAD"); outer != nullptr && *outer != '\0')
        preload += std::string(":") + outer;
    return {{"LD_PRELOAD", preload}, {"ZORVA_TEST_VIRTUAL_INPUT", SocketPath(folder_)}};
}

bool VirtualInputLink::Accept(std::chrono::milliseconds timeout)
{
    if (listener_ < 0)
        return false;
    pollfd p{listener_, POLLIN, 0};
    // Only a result of 1 means a connection is waiting; a timeout (0) or error (-1) returns false
    // without blocking in accept.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1)
        return false;
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
}

bool VirtualInputLink::Send(const std::string& command)
{
    if (connection_ < 0)
        return false;
    const std::string line = command + "\n";
    if (::write(connection_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return false;
    std::string reply;
    char c = 0;
    // One byte at a time, so nothing past the newline is consumed; end of stream or a read error
    // stops early with a partial reply, which is not "ok".
    while (::read(connection_, &c, 1) == 1 && c != '\n')
        reply.push_back(c);
    return reply == "ok";
}

} // namespace Zorva::Testing
