// Loaded into a program under test with LD_PRELOAD: a virtual game controller of SDL's inside that
// program, driven by the test over the Unix socket named by ZORVA_TEST_VIRTUAL_PAD (the test
// listens there before it starts the program). One command a line, each answered with "ok" or
// "error <text>":
//   attach                 plug a controller in
//   axis <axis> <value>    SDL_GameControllerAxis, -32768 .. 32767
//   button <button> <0|1>  SDL_GameControllerButton
//   detach                 unplug it
// Only the test's own library reads the variable; the program knows nothing of it.
#include <SDL.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

namespace {

class Pad {
public:
    std::string Do(const std::string& line)
    {
        std::istringstream in(line);
        std::string verb;
        int a = 0, b = 0;
        in >> verb >> a >> b;
        if (verb == "attach") {
            if (joystick_ != nullptr)
                return "error attached already";
            index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
            joystick_ = index_ >= 0 ? SDL_JoystickOpen(index_) : nullptr;
            return joystick_ != nullptr ? "ok" : std::string("error ") + SDL_GetError();
        }
        if (joystick_ == nullptr)
            return "error not attached";
        if (verb == "axis")
            return SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(b)) == 0 ? "ok" : "error axis";
        if (verb == "button")
            return SDL_JoystickSetVirtualButton(joystick_, a, static_cast<Uint8>(b)) == 0 ? "ok" : "error button";
        if (verb == "detach") {
            SDL_JoystickClose(joystick_);
            joystick_ = nullptr;
            return SDL_JoystickDetachVirtual(index_) == 0 ? "ok" : "error detach";
        }
        return "error unknown command";
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

void Serve(std::string path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return;
    Pad pad;
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string reply = pad.Do(pending.substr(0, end)) + "\n";
            pending.erase(0, end + 1);
            if (::write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                break;
        }
    }
    ::close(fd);
}

const bool g_started = [] {
    if (const char* path = std::getenv("ZORVA_TEST_VIRTUAL_PAD"); path != nullptr && *path != '\0')
        std::thread(Serve, std::string(path)).detach();
    return true;
}();

} // namespace
