// Shared helpers for tests that run real programs: private home folders, a private X server,
// starting and waiting for processes, X input through xdotool and screenshots.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zorva::Testing {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder(); // in the temporary folder (TMPDIR)
    explicit TempFolder(const std::filesystem::path& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, XDG_CONFIG_DIRS and TMPDIR into a temporary
// folder for the lifetime of the object, so no test touches a real user's files.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    const std::filesystem::path& Root() const { return folder_.Path(); }
    std::filesystem::path Home() const { return Root() / "home"; }
    std::filesystem::path Config() const { return Root() / "home/.config"; }
    std::filesystem::path Machine() const { return Root() / "etc-xdg"; }
    std::filesystem::path Runtime() const { return Root() / "run"; }
    std::filesystem::path Temp() const { return Root() / "tmp"; }

private:
    TempFolder folder_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// A private Xvfb server (1920 x 1080 x 24 unless told otherwise); DISPLAY points at it while the
// object lives, and WAYLAND_DISPLAY is unset meanwhile (in a Wayland session the program would
// otherwise open its windows there).
class PrivateDisplay {
public:
    explicit PrivateDisplay(int width = 1920, int height = 1080);
    // Any X server that takes -displayfd: its command without that option.
    explicit PrivateDisplay(const std::vector<std::string>& command);
    ~PrivateDisplay();
    const std::string& Name() const { return name_; }
    bool Ok() const { return pid_ > 0 && !name_.empty(); }

private:
    int pid_ = -1;
    std::string name_;
    std::optional<std::string> savedDisplay_, savedWayland_;
};

// A private Xorg server with the dummy video driver, for several displays: DUMMY0 (1920 x 1080,
// the primary) to begin with, and outputs DUMMY1, DUMMY2, ... that Xrandr switches on, off, moves
// and resizes (modes 1920x1080, 1280x1024 and 1024x768). DISPLAY points at it while the object lives.
class PrivateXorg {
public:
    PrivateXorg();
    bool Ok() const { return server_ && server_->Ok(); }
    // Runs xrandr with the arguments on this server; true when it succeeded.
    bool Xrandr(const std::string& args) const;

private:
    TempFolder folder_;
    std::unique_ptr<PrivateDisplay> server_;
};

// A program started in the background.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& extraEnv = {});
    ~Process(); // kills the process when it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int Pid() const { return pid_; }
    // The exit code, or nothing when it did not end in time (or ended by a signal: -signal).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    void Kill(int signal);

private:
    int pid_ = -1;
    std::optional<int> status_;
};

// Holds Book's loading before the given stages (0, 3, 6 or 11) until the test lets it go, so a
// test catches the loading page for as long as it needs (the program reads ZORVA_TEST_HOLD only
// when it is set). Before 6 the world is built and the loading page shows.
class LoadingHold {
public:
    explicit LoadingHold(std::vector<int> stages);
    // The variable to start Book with.
    std::pair<std::string, std::string> Environment() const;
    // Waits until the program has stopped before the stage.
    bool WaitHeld(int stage, std::chrono::milliseconds timeout = std::chrono::seconds(600)) const;
    // Lets the program go on past the stage.
    void Release(int stage) const;

private:
    TempFolder folder_;
    std::vector<int> stages_;
};

// The failure reports shown so far by this test process (recorded instead of shown).
std::vector<std::u16string> ShownReports();

// Runs a program to its end; returns its exit code (or -1 when it had to be killed).
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs a shell command and returns what it printed on standard output.
std::string Capture(const std::string& command);

// The staged programs (GLIMMERPEN_BOOK names another Book, for a benchmark that compares two builds).
std::string BookPath();
std::string SetPath();

// A private copy of the staged Book beside its resources, for tests that change or remove
// resource files; gone with the object.
class StagedCopy {
public:
    StagedCopy();
    std::string Book() const { return (folder_.Path() / "bin/Book").string(); }
    std::filesystem::path Res() const { return folder_.Path() / "Res"; }

private:
    TempFolder folder_;
};

// Waits until the predicate holds or the timeout passes.
template <class F>
bool WaitFor(F&& predicate, std::chrono::milliseconds timeout,
             std::chrono::milliseconds step = std::chrono::milliseconds(50));

// X helpers on the current DISPLAY.
std::vector<std::string> WindowTitles(); // from xwininfo -root -tree
std::optional<std::string> FindWindowId(const std::string& titlePart);
void XdoTool(const std::string& args);
struct Pixel {
    int r = 0, g = 0, b = 0;
};
// What a window manager's close button and its Alt+F4 send: WM_DELETE_WINDOW to the window.
void RequestWindowClose(const std::string& windowId);
std::optional<Pixel> ReadPixel(int x, int y);
// The screen's size, w x h pixels of it from (x, y) as RGB bytes (read in this process, quickly),
// and a whole screenshot written as a PNG file.
bool ScreenSize(int& width, int& height);
bool GrabRootPixels(int x, int y, int w, int h, std::vector<std::uint8_t>& rgb);
bool WritePng(const std::filesystem::path& png, int width, int height, const std::vector<std::uint8_t>& rgb);
bool Screenshot(const std::filesystem::path& png);

// A window of another program on the current DISPLAY: plain magenta, left alone by any window
// manager, mapped on top; gone with the object.
class ForeignWindow {
public:
    ForeignWindow(int x, int y, int width, int height);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;
    unsigned long Id() const { return window_; }
    // The top-level windows bottom to top, as the server stacks them.
    std::vector<unsigned long> Stack() const;

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

} // namespace Zorva::Testing

#include <thread>

template <class F>
bool Zorva::Testing::WaitFor(F&& predicate, std::chrono::milliseconds timeout, std::chrono::milliseconds step)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}
