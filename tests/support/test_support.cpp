/*
 * Keeps tests apart from the user's desktop and runs other programs for them: temporary folders, a
 * private home with its own XDG variables, private X servers (Xvfb or a dummy-driver Xorg), child
 * processes, shell output capture and X11 screen reads. Classes that change environment variables
 * save the old values when constructed and restore them when destroyed, so the result is right
 * only when they are destroyed in reverse order. PrivateDisplay learns the new display number
 * through a pipe, and PrivateXorg starts Xorg through one. Each screen helper opens its own
 * connection to whatever DISPLAY currently names.
 */
#include "tests/support/test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The process environment, copied by Process into each child.
extern char** environ;

namespace Zorva::Testing {
namespace fs = std::filesystem;

// temp_directory_path follows TMPDIR, so folders made while a PrivateHome lives land in its
// Temp().
TempFolder::TempFolder() : TempFolder(fs::temp_directory_path()) {}

TempFolder::TempFolder(const fs::path& parent)
{
    // mkdtemp replaces the X's in place; on failure the constructor throws, so a constructed
    // folder always exists.
    std::string pattern = (parent / "glimmerpen-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Removal errors are ignored, so a destructor never throws.
TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

LoadingHold::LoadingHold(std::vector<int> stages) : stages_(std::move(stages)) {}

// For stages {1, 3, 5} the value is "1,3,5:" followed by the folder path.
std::pair<std::string, std::string> LoadingHold::Environment() const
{
    std::string value;
    for (int stage : stages_)
        value += (value.empty() ? "" : ",") + std::to_string(stage);
    return {"ZORVA_TEST_HOLD", value + ":" + folder_.Path().string()};
}

// Waits for a held-N marker file to appear in the folder.
bool LoadingHold::WaitHeld(int stage, std::chrono::milliseconds timeout) const
{
    const fs::path held = folder_.Path() / ("held-" + std::to_string(stage));
    return WaitFor([&] { return fs::exists(held); }, timeout);
}

void LoadingHold::Release(int stage) const
{
    // Creates an empty go-N file as the release signal.
    std::ofstream(folder_.Path() / ("go-" + std::to_string(stage))).flush();
}

// Creates the folders before the variables point at them; the runtime folder is made private
// (0700).
PrivateHome::PrivateHome()
{
    for (const fs::path& p : {Home(), Config(), Machine(), Runtime(), Temp()})
        fs::create_directories(p);
    ::chmod(Runtime().c_str(), 0700);
    const std::map<std::string, std::string> env = {
        {"HOME", Home().string()},
        {"XDG_CONFIG_HOME", Config().string()},
        {"XDG_CONFIG_DIRS", Machine().string()},
        {"XDG_RUNTIME_DIR", Runtime().string()},
        {"TMPDIR", Temp().string()},
    };
    for (const auto& [name, value] : env) {
        const char* old = std::getenv(name.c_str());
        // Records the old value, or nullopt when unset, before overwriting it.
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::unsetenv("XDG_DOCUMENTS_DIR");
}

PrivateHome::~PrivateHome()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

// A 24-bit Xvfb screen of the given size with GLX, no TCP listener and no reset between clients.
PrivateDisplay::PrivateDisplay(int width, int height)
    : PrivateDisplay({"Xvfb", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                      "-nolisten", "tcp", "-noreset", "+extension", "GLX"})
{
}

// DISPLAY is saved for the destructor, and WAYLAND_DISPLAY is removed so clients use the X server
// started here.
PrivateDisplay::PrivateDisplay(const std::vector<std::string>& command)
{
    if (const char* d = std::getenv("DISPLAY"))
        savedDisplay_ = d;
    if (const char* w = std::getenv("WAYLAND_DISPLAY")) {
        savedWayland_ = w;
        ::unsetenv("WAYLAND_DISPLAY");
    }
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    std::vector<std::string> args = command;
    // The server writes its display number and a newline on descriptor 3 once it is ready.
    args.insert(args.begin() + 1, {"-displayfd", "3"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The write end becomes descriptor 3 whatever numbers the pipe got.
        const int w = ::fcntl(fds[1], F_DUPFD, 10);
        ::close(fds[0]);
        ::close(fds[1]);
        ::dup2(w, 3);
        ::close(w);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The read blocks until the server writes a newline or closes the pipe. If it exits first,
    // number stays empty and name_ is never set.
    pid_ = pid;
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    ::close(fds[0]);
    if (number.empty())
        return;
    // For example, "1" becomes ":1", and clients of this process use that display from here on.
    name_ = ":" + number;
    ::setenv("DISPLAY", name_.c_str(), 1);
}

// Writes an Xorg configuration for the dummy driver with three modes and a 3200x1080 virtual
// screen, starting in 1920x1080 with device autodetection off.
PrivateXorg::PrivateXorg()
{
    const fs::path config = folder_.Path() / "xorg.conf";
    std::ofstream(config) << R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
    Modes "1920x1080"
  EndSubSection
EndSection
)";
    // An empty folder in place of the system's configuration snippets.
    fs::create_directories(folder_.Path() / "conf.d");
    // Xorg is started through PrivateDisplay, so it gets the same -displayfd handshake and DISPLAY
    // setup.
    server_ = std::make_unique<PrivateDisplay>(std::vector<std::string>{
        "Xorg", "-config", config.string(), "-configdir", (folder_.Path() / "conf.d").string(), "-logfile",
        (folder_.Path() / "xorg.log").string(), "-noreset", "-nolisten", "tcp", "-keeptty", "-novtswitch"});
    // The outputs beyond the first know the smaller modes only once told.
    for (int output = 1; output <= 3 && Ok(); ++output)
        for (const char* mode : {"1280x1024", "1024x768"})
            Xrandr("--addmode DUMMY" + std::to_string(output) + " " + mode);
}

// True only when xrandr exits with status 0; output is discarded.
bool PrivateXorg::Xrandr(const std::string& args) const
{
    const std::string cmd = "xrandr " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Terminates and reaps the server, then restores or removes DISPLAY; WAYLAND_DISPLAY is put back
// only if it had been set.
PrivateDisplay::~PrivateDisplay()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (savedDisplay_)
        ::setenv("DISPLAY", savedDisplay_->c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    if (savedWayland_)
        ::setenv("WAYLAND_DISPLAY", savedWayland_->c_str(), 1);
}

// The child's environment is this process's, minus every name in extraEnv, plus extraEnv, so extra
// values replace inherited ones. posix_spawn takes program as a path and does not search PATH.
Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& extraEnv)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!extraEnv.contains(name))
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : extraEnv)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A failed spawn throws, so a constructed Process always has a child.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + program);
    pid_ = pid;
}

// A child still running is killed and given up to 5 s to be reaped.
Process::~Process()
{
    if (Running()) {
        Kill(SIGKILL);
        Wait(std::chrono::seconds(5));
    }
}

// Polls waitpid without blocking every 20 ms until the child ends or the deadline passes. It
// stores the exit code, or the negative signal number (SIGKILL gives -9), and returns the stored
// status on later calls.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout)
{
    if (status_)
        return status_;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Process::Running()
{
    // A zero timeout makes Wait poll exactly once.
    return !status_ && !Wait(std::chrono::milliseconds(0));
}

void Process::Kill(int signal)
{
    // Once the child has been reaped no signal is sent, because its pid may belong to another
    // process by then.
    if (!status_)
        ::kill(pid_, signal);
}

// Returns the exit status, or -1 after killing a child that outlived the timeout.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    Process p(program, args);
    if (std::optional<int> rc = p.Wait(timeout))
        return *rc;
    p.Kill(SIGKILL);
    p.Wait(std::chrono::seconds(5));
    return -1;
}

// Reads the command's output until end of file; the exit status is not returned, and a failed
// popen gives an empty string.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    if (f == nullptr)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    ::pclose(f);
    return out;
}

std::string BookPath()
{
    // A benchmark may measure another build beside this one.
    if (const char* other = std::getenv("GLIMMERPEN_BOOK"); other != nullptr && *other != '\0')
        return other;
    return std::string(ZORVA_STAGE_DIR) + "/bin/Book";
}

std::string SetPath()
{
    return std::string(ZORVA_STAGE_DIR) + "/bin/Set";
}

// Copies the staged Book binary and the whole Res tree into a private folder; a failed copy
// throws.
StagedCopy::StagedCopy()
{
    const std::filesystem::path stage = ZORVA_STAGE_DIR;
    std::filesystem::create_directories(folder_.Path() / "bin");
    std::filesystem::copy_file(stage / "bin/Book", folder_.Path() / "bin/Book");
    std::filesystem::copy(stage / "Res", Res(), std::filesystem::copy_options::recursive);
}

// xwininfo prints each window's name in double quotes, and the first quoted text on a line is
// taken as its title.
std::vector<std::string> WindowTitles()
{
    std::vector<std::string> titles;
    std::istringstream in(Capture("LC_ALL=C.UTF-8 xwininfo -root -tree 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t q1 = line.find('"');
        const size_t q2 = line.find('"', q1 + 1);
        if (q1 != std::string::npos && q2 != std::string::npos)
            titles.push_back(line.substr(q1 + 1, q2 - q1 - 1));
    }
    return titles;
}

// Returns the first word of the first line whose title contains titlePart, which is the window id.
std::optional<std::string> FindWindowId(const std::string& titlePart)
{
    std::istringstream in(Capture("LC_ALL=C.UTF-8 xwininfo -root -tree 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t q1 = line.find('"');
        const size_t q2 = line.find('"', q1 + 1);
        if (q1 == std::string::npos || q2 == std::string::npos)
            continue;
        if (line.substr(q1 + 1, q2 - q1 - 1).find(titlePart) == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        return id;
    }
    return std::nullopt;
}

void XdoTool(const std::string& args)
{
    const std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        // A failed input event shows up in the assertions of the test that sent it.
    }
}

void RequestWindowClose(const std::string& windowId)
{
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    // Base 0 lets stoul read the hexadecimal 0x form that xwininfo prints.
    e.xclient.window = std::stoul(windowId, nullptr, 0);
    // WM_DELETE_WINDOW sent as a WM_PROTOCOLS client message asks the window to close instead of
    // destroying it.
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(display);
}

// Reads one pixel through the same path as whole-screen grabs.
std::optional<Pixel> ReadPixel(int x, int y)
{
    std::vector<std::uint8_t> rgb;
    if (!GrabRootPixels(x, y, 1, 1, rgb))
        return std::nullopt;
    return Pixel{rgb[0], rgb[1], rgb[2]};
}

// Reports the default screen's size; false when no display can be opened.
bool ScreenSize(int& width, int& height)
{
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return true;
}

bool GrabRootPixels(int x, int y, int w, int h, std::vector<std::uint8_t>& rgb)
{
    // Read in this process (no image tool started, no file): a test looks many times a second.
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const int screen = DefaultScreen(display);
    XImage* image = nullptr;
    // Pixels are read only when the rectangle lies fully inside the screen; otherwise image stays
    // null and the call returns false.
    if (x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= DisplayWidth(display, screen) &&
        y + h <= DisplayHeight(display, screen))
        image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                          AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        return false;
    }
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    // Counts the mask's trailing zero bits; for example, 0xFF0000 gives 16.
    auto shift = [](unsigned long mask) {
        int s = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shift(image->red_mask), gs = shift(image->green_mask), bs = shift(image->blue_mask);
    std::uint8_t* out = rgb.data();
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            // 32-bit images are read straight from each row through bytes_per_line, and other
            // depths go through XGetPixel.
            const unsigned long p = image->bits_per_pixel == 32
                                        ? reinterpret_cast<const std::uint32_t*>(image->data + yy * image->bytes_per_line)[xx]
                                        : XGetPixel(image, xx, yy);
            *out++ = static_cast<std::uint8_t>((p & image->red_mask) >> rs);
            *out++ = static_cast<std::uint8_t>((p & image->green_mask) >> gs);
            *out++ = static_cast<std::uint8_t>((p & image->blue_mask) >> bs);
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return true;
}

bool WritePng(const fs::path& png, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    std::FILE* f = std::fopen(png.c_str(), "wb");
    if (f == nullptr)
        return false;
    // libpng reports errors by jumping back to setjmp, which takes the else branch and sets ok to
    // false.
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    bool ok = writer != nullptr && info != nullptr;
    if (ok && setjmp(png_jmpbuf(writer)) == 0) {
        png_init_io(writer, f);
        // Kept for a person to look at: quick to write matters more than small.
        png_set_compression_level(writer, 1);
        png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer, info);
        for (int y = 0; y < height; ++y)
            png_write_row(writer, rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
        png_write_end(writer, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&writer, &info);
    // The file is closed on every path after it opened, and success also requires the close to
    // succeed.
    return std::fclose(f) == 0 && ok;
}

bool Screenshot(const fs::path& png)
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Writes the whole screen as a PNG without keeping the pixels.
    return ScreenSize(width, height) && GrabRootPixels(0, 0, width, height, rgb) && WritePng(png, width, height, rgb);
}

ForeignWindow::ForeignWindow(int x, int y, int width, int height) : display_(XOpenDisplay(nullptr))
{
    auto* display = static_cast<::Display*>(display_);
    if (display == nullptr)
        return;
    XSetWindowAttributes a{};
    // override_redirect keeps the window manager from moving or decorating the window.
    a.override_redirect = True;
    a.background_pixel = 0xFF00FF;
    window_ = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display, window_);
    // XSync makes sure the server has mapped the window before the constructor returns.
    XSync(display, False);
}

ForeignWindow::~ForeignWindow()
{
    // Closing the connection also destroys the window created on it.
    if (display_ != nullptr)
        XCloseDisplay(static_cast<::Display*>(display_));
}

std::vector<unsigned long> ForeignWindow::Stack() const
{
    auto* display = static_cast<::Display*>(display_);
    std::vector<unsigned long> stack;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists the root's children in stacking order, bottom first.
    if (display != nullptr && XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        stack.assign(children, children + count);
        XFree(children);
    }
    return stack;
}

} // namespace Zorva::Testing
