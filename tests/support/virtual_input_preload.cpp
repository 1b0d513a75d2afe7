// Loaded into a program under test with LD_PRELOAD: input devices of SDL's inside that program, a
// virtual game controller and a touch screen (no touch device exists on a test machine), driven by
// the test over the Unix socket named by ZORVA_TEST_VIRTUAL_INPUT (the test listens there before it
// starts the program). One command a line, each answered with "ok" or "error <text>":
//   attach                 plug a controller in
//   axis <axis> <value>    SDL_GameControllerAxis, -32768 .. 32767
//   button <button> <0|1>  SDL_GameControllerButton
//   detach                 unplug it
//   finger <down|move|up> <id> <x> <y>
//                          a finger on the program's main window (the one holding the pointer), at
//                          a point in window pixels: the events SDL's video back end makes of one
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

class Devices {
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
        if (verb == "finger")
            return Finger(line);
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
    static std::string Finger(const std::string& line)
    {
        std::istringstream in(line);
        std::string verb, phase;
        long long id = 0;
        float x = 0, y = 0;
        if (!(in >> verb >> phase >> id >> x >> y))
            return "error finger <down|move|up> <id> <x> <y>";
        SDL_Window* window = SDL_GetGrabbedWindow();
        if (window == nullptr)
            window = SDL_GetKeyboardFocus();
        int w = 0, h = 0;
        if (window != nullptr)
            SDL_GetWindowSize(window, &w, &h);
        if (w <= 0 || h <= 0)
            return "error no window";
        SDL_Event e{};
        e.type = phase == "down" ? SDL_FINGERDOWN : phase == "up" ? SDL_FINGERUP : SDL_FINGERMOTION;
        e.tfinger.timestamp = SDL_GetTicks();
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / static_cast<float>(w);
        e.tfinger.y = y / static_cast<float>(h);
        e.tfinger.pressure = phase == "up" ? 0.0f : 1.0f;
        e.tfinger.windowID = SDL_GetWindowID(window);
        return SDL_PushEvent(&e) == 1 ? "ok" : std::string("error ") + SDL_GetError();
    }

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
    Devices devices;
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string reply = devices.Do(pending.substr(0, end)) + "\n";
            pending.erase(0, end + 1);
            if (::write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                break;
        }
    }
    ::close(fd);
}

const bool g_started = [] {
    if (const char* path = std::getenv("ZORVA_TEST_VIRTUAL_INPUT"); path != nullptr && *path != '\0')
        std::thread(Serve, std::string(path)).detach();
    return true;
}();

} // namespace
