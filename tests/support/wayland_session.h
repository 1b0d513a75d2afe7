// A private headless Wayland compositor for desktop tests: sway 1.7 with XWayland, one or two
// 1920 x 1080 outputs side by side (HEADLESS-1 at the origin, HEADLESS-2 right of it), its seat given
// a virtual pointer and keyboard (wayland/seat_devices.c). The compositor binds Super+d to a command
// that leaves a mark, so a test can tell whether the logo key reached it. sway refuses to run as
// root: as root it runs as the user nobody, and XWayland lets root's clients in.
//
// Each object has its own runtime folder, so several may run at once.
#pragma once

#include "tests/support/test_support.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Zorva::Testing {

class PrivateSway {
public:
    explicit PrivateSway(int outputs);
    ~PrivateSway();
    PrivateSway(const PrivateSway&) = delete;
    PrivateSway& operator=(const PrivateSway&) = delete;
    bool Ok() const { return ok_; }

    // What a client of this compositor needs: WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK, and
    // DISPLAY (its XWayland).
    std::map<std::string, std::string> Environment() const;

    // A window of the compositor's tree.
    struct View {
        std::string output, appId, windowClass; // the class is an X11 window's
        int pid = 0;
        bool fullScreen = false, focused = false;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<View> Views() const;
    // Runs swaymsg with the arguments; true when it succeeded.
    bool Message(const std::string& args) const;
    // Another 1920 x 1080 output, right of the others (HEADLESS-3 after two).
    bool AddOutput();
    // One output's picture as a PNG file.
    bool GrabOutput(const std::string& output, const std::filesystem::path& png) const;

    // The seat's pointer: relative motion (as a mouse moves), absolute motion to a point of the
    // layout (as a tablet or a remote desktop moves), the left button.
    void Move(int dx, int dy) const;
    void MoveTo(int x, int y) const;
    void Button(bool pressed) const;
    void Click() const;
    // The logo key held while the key with this evdev code is tapped (32 is d).
    void SuperChord(int key) const;
    // Whether the compositor's Super+d binding has run.
    bool SuperReached() const;

private:
    void Devices(const std::string& command) const;
    std::string Client(const std::string& command) const; // the command in the clients' environment

    // Outside the test's private folders, which the compositor's account cannot enter.
    TempFolder folder_{"/tmp"};
    std::filesystem::path runtime_, flags_, fifo_;
    std::string wayland_, swaySocket_, display_;
    int sway_ = -1, devices_ = -1;
    int layoutWidth_ = 0;
    bool ok_ = false;
};

} // namespace Zorva::Testing
