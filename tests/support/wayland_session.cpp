#include "tests/support/wayland_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace Zorva::Testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// sway drops root; so does the test, for the compositor, to this account.
constexpr unsigned kNobody = 65534;

bool AsRoot()
{
    return ::geteuid() == 0;
}

// Starts a program with the environment and its output going to `log`; the process id.
int Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const std::vector<std::string>& unset, const fs::path& log)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    for (const std::string& name : unset)
        ::unsetenv(name.c_str());
    for (const auto& [name, value] : env)
        ::setenv(name.c_str(), value.c_str(), 1);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void Stop(int pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

PrivateSway::PrivateSway(int outputs)
    : runtime_(folder_.Path() / "run"), flags_(folder_.Path() / "flags"), fifo_(folder_.Path() / "devices")
{
    const fs::path home = folder_.Path() / "home";
    for (const fs::path& p : {runtime_, flags_, home})
        fs::create_directories(p);
    // The compositor's account reaches its folders; the flags folder takes its marks.
    ::chmod(folder_.Path().c_str(), 0755);
    ::chmod(flags_.c_str(), 0777);
    ::chmod(runtime_.c_str(), 0700);
    if (AsRoot()) {
        if (::chown(runtime_.c_str(), kNobody, kNobody) != 0 || ::chown(home.c_str(), kNobody, kNobody) != 0)
            return;
    }
    const fs::path config = folder_.Path() / "sway.conf";
    std::ofstream(config) << "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
                             "output HEADLESS-2 resolution 1920x1080 position 1920 0\n"
                             "xwayland enable\n"
                             "focus_follows_mouse no\n"
                             "default_border none\n"
                             "default_floating_border none\n"
                             "bindsym Mod4+d exec touch "
                          << (flags_ / "super-reached").string()
                          << "\n"
                             // sway hands its XWayland's display to what it runs.
                             "exec sh -c 'echo \"$DISPLAY\" > "
                          << (flags_ / "display.tmp").string() << " && mv " << (flags_ / "display.tmp").string()
                          << " " << (flags_ / "display").string() << "'\n";
    ::chmod(config.c_str(), 0644);
    layoutWidth_ = 1920 * outputs;

    std::vector<std::string> command{"sway", "-c", config.string()};
    if (AsRoot())
        command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    sway_ = Spawn(command,
                  {{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"}, {"WLR_LIBINPUT_NO_DEVICES", "1"},
                   {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)}, {"XDG_RUNTIME_DIR", runtime_.string()},
                   {"HOME", home.string()}},
                  {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"}, folder_.Path() / "sway.log");
    const bool started = WaitFor(
        [&] {
            if (::waitpid(sway_, nullptr, WNOHANG) == sway_) {
                sway_ = -1; // gone: its log says why
                return true;
            }
            for (const auto& e : fs::directory_iterator(runtime_)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("sway-ipc.", 0) == 0)
                    swaySocket_ = e.path().string();
                else if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                    wayland_ = name;
            }
            return !swaySocket_.empty() && !wayland_.empty() && fs::exists(flags_ / "display");
        },
        60s, 50ms);
    if (!started || sway_ < 0) {
        std::ifstream log(folder_.Path() / "sway.log");
        std::cerr << "sway did not start:\n" << log.rdbuf();
        return;
    }
    std::ifstream(flags_ / "display") >> display_;
    // XWayland starts on its first client; root's clients are let in.
    const std::string xhost = (AsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                              std::string("env DISPLAY=") + display_ + " xhost +si:localuser:root >/dev/null 2>&1";
    if (std::system(xhost.c_str()) != 0 && AsRoot())
        return;
    devices_ = Spawn({ZORVA_SEAT_DEVICES, fifo_.string()},
                     {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", wayland_}}, {},
                     folder_.Path() / "devices.log");
    if (!WaitFor([&] { return fs::exists(fifo_); }, 30s))
        return;
    // The virtual keyboard becomes the seat's keyboard, whose keymap every client gets.
    Devices("M 0");
    ok_ = true;
}

PrivateSway::~PrivateSway()
{
    Stop(devices_);
    Stop(sway_);
}

std::map<std::string, std::string> PrivateSway::Environment() const
{
    return {{"WAYLAND_DISPLAY", wayland_},
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"SWAYSOCK", swaySocket_},
            {"DISPLAY", display_}};
}

std::string PrivateSway::Client(const std::string& command) const
{
    std::string env = "env";
    for (const auto& [name, value] : Environment())
        env += " " + name + "=" + Quoted(value);
    return env + " " + command;
}

bool PrivateSway::Message(const std::string& args) const
{
    return std::system(Client("swaymsg -q " + args + " >/dev/null 2>&1").c_str()) == 0;
}

bool PrivateSway::AddOutput()
{
    if (!Message("create_output"))
        return false;
    layoutWidth_ += 1920;
    return true;
}

std::vector<PrivateSway::View> PrivateSway::Views() const
{
    // The tree flattened to one line a window: output, pid, app id, class, full screen, focus, rect.
    static const char* const kFlatten = R"(
import json, sys
def walk(n, out=None):
    if n.get('type') == 'output': out = n['name']
    if n.get('pid'):
        r = n['rect']
        print(out, n['pid'], n.get('app_id') or '-', (n.get('window_properties') or {}).get('class') or '-',
              n.get('fullscreen_mode', 0), int(bool(n.get('focused'))), r['x'], r['y'], r['width'], r['height'])
    for c in n.get('nodes', []) + n.get('floating_nodes', []): walk(c, out)
walk(json.load(sys.stdin))
)";
    std::istringstream in(Capture(Client("swaymsg -t get_tree 2>/dev/null | python3 -c " + Quoted(kFlatten))));
    std::vector<View> views;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        View v;
        int fullScreen = 0, focused = 0;
        if (words >> v.output >> v.pid >> v.appId >> v.windowClass >> fullScreen >> focused >> v.x >> v.y >> v.width >>
            v.height) {
            v.fullScreen = fullScreen != 0;
            v.focused = focused != 0;
            views.push_back(v);
        }
    }
    return views;
}

bool PrivateSway::GrabOutput(const std::string& output, const fs::path& png) const
{
    return std::system(Client("grim -o " + output + " " + Quoted(png.string()) + " 2>/dev/null").c_str()) == 0 &&
           fs::exists(png);
}

void PrivateSway::Devices(const std::string& command) const
{
    std::ofstream(fifo_) << command << "\n";
    // The daemon handles a line at a time; a short pause keeps events apart as a hand would.
    std::this_thread::sleep_for(30ms);
}

void PrivateSway::Move(int dx, int dy) const
{
    Devices("m " + std::to_string(dx) + " " + std::to_string(dy));
}

void PrivateSway::MoveTo(int x, int y) const
{
    Devices("a " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(layoutWidth_) + " 1080");
}

void PrivateSway::Button(bool pressed) const
{
    Devices(std::string("b 272 ") + (pressed ? "1" : "0"));
}

void PrivateSway::Click() const
{
    Button(true);
    std::this_thread::sleep_for(70ms);
    Button(false);
}

void PrivateSway::SuperChord(int key) const
{
    Devices("M 64");
    Devices("k 125 1");
    Devices("k " + std::to_string(key) + " 1");
    Devices("k " + std::to_string(key) + " 0");
    Devices("k 125 0");
    Devices("M 0");
}

bool PrivateSway::SuperReached() const
{
    return fs::exists(flags_ / "super-reached");
}

} // namespace Zorva::Testing
