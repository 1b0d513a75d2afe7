#include "platform/main_window.h"

#include "platform/cover_window.h"
#include "platform/termination.h"
#include "platform/video_internal.h"
#include "platform/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace Zorva::Platform {
namespace {

std::atomic<Uint32> g_postedEvent{0};
std::atomic<std::thread::id> g_videoThread{};
// Whether SDL's video and event queue stand: other threads post only then, never while the video
// thread is still setting the queue up (or trying to, as a first window does on its own).
std::atomic<bool> g_videoStarted{false};
// A posted event that only wakes the loop.
constexpr int kWakeCode = -1;
// The X11 class and the Wayland app id: what docks and task switchers match to the desktop
// entry's StartupWMClass.
constexpr const char* kWindowClass = "glimmerpen";

std::atomic<VideoBackend> g_backend{VideoBackend::Unknown};
std::shared_ptr<const Picture> g_icon; // main thread

VideoBackend DetectBackend()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr)
        return VideoBackend::Unknown;
    if (std::strcmp(driver, "wayland") == 0)
        return VideoBackend::Wayland;
    if (std::strcmp(driver, "x11") != 0)
        return VideoBackend::Unknown;
    // XWayland names its outputs after itself.
    ::Display* display = QueryConnection();
    int eventBase = 0, errorBase = 0;
    if (display == nullptr || !XRRQueryExtension(display, &eventBase, &errorBase))
        return VideoBackend::X11;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr)
        return VideoBackend::X11;
    bool xwayland = false;
    for (int i = 0; i < resources->noutput && !xwayland; ++i) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]); output != nullptr) {
            xwayland = std::strncmp(output->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(output);
        }
    }
    XRRFreeScreenResources(resources);
    return xwayland ? VideoBackend::XWayland : VideoBackend::X11;
}

// SDL's display holding the middle of `bounds`, or -1.
int DisplayIndexAt(const Rect& bounds)
{
    const int x = bounds.x + bounds.w / 2, y = bounds.y + bounds.h / 2;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(i, &r) == 0 && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return i;
    }
    return -1;
}

bool OnX11(VideoBackend backend)
{
    return backend == VideoBackend::X11 || backend == VideoBackend::XWayland;
}

// Asks a Wayland compositor that runs XWayland to let XWayland's keyboard grab of the window
// through (mutter honours it, asking the user once; others ignore it).
void AskXWaylandKeyboardGrab(SDL_Window* window, bool grab)
{
    ::Display* display = nullptr;
    unsigned long xwindow = 0;
    if (!X11Handles(window, display, xwindow))
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow;
    e.xclient.message_type = XInternAtom(display, "_XWAYLAND_MAY_GRAB_KEYBOARD", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = grab ? 1 : 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    XFlush(display);
}

// Where an X window is on the screen and its size. SDL answers for a full-screen window with its
// own idea of the display, which it does not update when displays move.
std::optional<Rect> X11Geometry(SDL_Window* window)
{
    ::Display* display = nullptr;
    unsigned long xwindow = 0;
    if (!X11Handles(window, display, xwindow))
        return std::nullopt;
    XWindowAttributes a{};
    ::Window child = 0;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(display, xwindow, &a) ||
        !XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return Rect{x, y, a.width, a.height};
}

Uint32 PostedEventType()
{
    Uint32 type = g_postedEvent.load();
    if (type == 0) {
        const Uint32 made = SDL_RegisterEvents(1);
        Uint32 expected = 0;
        if (!g_postedEvent.compare_exchange_strong(expected, made))
            return expected;
        type = made;
    }
    return type;
}

XErrorHandler g_previousErrorHandler = nullptr;

// SDL wakes its event loop by sending an event to one of its windows over a connection of its own;
// when the main thread has just destroyed that window (a cover going, the main window at the end),
// the server answers with BadWindow, which Xlib's default handler turns into the end of the process.
// The wake-up was not needed any more: that error is ignored, every other one handled as before.
int IgnoreLostWakeUps(::Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return g_previousErrorHandler != nullptr ? g_previousErrorHandler(display, error) : 0;
}

// Events of the cover windows are theirs alone; the program never sees them as its own.
bool FromCoverWindow(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        return IsCoverWindow(e.window.windowID);
    case SDL_MOUSEMOTION:
        return IsCoverWindow(e.motion.windowID);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return IsCoverWindow(e.button.windowID);
    case SDL_FINGERMOTION:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
        return IsCoverWindow(e.tfinger.windowID);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return IsCoverWindow(e.key.windowID);
    default:
        return false;
    }
}

} // namespace

bool X11Handles(SDL_Window* window, ::Display*& display, unsigned long& xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

void ApplyProgramIcon(SDL_Window* window)
{
    if (window == nullptr || !g_icon || g_icon->pixels.empty())
        return;
    // Icons take straight alpha; the picture's colours are pre-multiplied.
    std::vector<std::uint32_t> straight(g_icon->pixels);
    for (std::uint32_t& p : straight) {
        const std::uint32_t a = p >> 24;
        if (a == 0 || a == 255)
            continue;
        auto channel = [&](int shift) { return std::min<std::uint32_t>(255, ((p >> shift) & 0xFF) * 255 / a) << shift; };
        p = (a << 24) | channel(16) | channel(8) | channel(0);
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(straight.data(), g_icon->width, g_icon->height, 32,
                                                              g_icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

VideoBackend CurrentVideoBackend()
{
    return g_backend.load();
}

void SetProgramIcon(std::shared_ptr<const Picture> icon)
{
    g_icon = std::move(icon);
}

void MarkVideoThread()
{
    g_videoThread.store(std::this_thread::get_id());
}

bool OnVideoThread()
{
    return g_videoThread.load() == std::this_thread::get_id();
}

void WakeEventLoop()
{
    PostToMainLoop(kWakeCode);
}

void PrepareVideo()
{
    static const bool prepared = [] {
        // One thread swaps while another pumps events on the same display connection.
        const bool ok = XInitThreads() != 0;
        g_previousErrorHandler = XSetErrorHandler(IgnoreLostWakeUps);
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "0");
        SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
        // A window's close (a window manager's close button, its Alt+F4, the compositor's close) is
        // the child's request, which loading refuses; only termination signals are the system's quit.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // A Wayland session is served natively (the compositor then takes the program's full
        // screen, keyboard-shortcut inhibition and pointer lock as its own); X sessions, and Wayland
        // sessions where that cannot start, through X11. SDL_VIDEODRIVER still decides when set.
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland != '\0')
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
        // SDL reads the class and app id from its environment when the video starts.
        ::setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 1);
        ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 1);
        // Window surfaces (the cover windows) stay plain X11 images: a surface backed by a texture
        // would have SDL re-make the window as an OpenGL one, losing what made it a cover.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        return ok;
    }();
    (void)prepared;
}

bool StartVideo()
{
    MarkVideoThread();
    PrepareVideo();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    PostedEventType();
    g_backend.store(DetectBackend());
    RefreshDisplays();
    // The X server's notices of layout and stacking; a Wayland compositor's outputs come as
    // SDL's display events.
    if (OnX11(g_backend.load()))
        StartDesktopWatch();
    g_videoStarted.store(true);
    return true;
}

void StopVideo()
{
    g_videoStarted.store(false);
    StopDesktopWatch();
    ServiceCovers();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    CloseQueryConnection();
}

int PrimaryDisplayRefreshRate()
{
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

MainWindow::~MainWindow()
{
    Destroy();
}

bool MainWindow::MakeContext()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
    // A lost context should say so instead of failing silently.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    context_ = SDL_GL_CreateContext(window_);
    info_.robust = context_ != nullptr;
    if (context_ == nullptr) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
        context_ = SDL_GL_CreateContext(window_);
    }
    return context_ != nullptr;
}

bool MainWindow::Create(const std::string& titleUtf8, Rect bounds)
{
    Destroy();
    window_ = SDL_CreateWindow(titleUtf8.c_str(), bounds.x, bounds.y, bounds.w > 0 ? bounds.w : 1,
                               bounds.h > 0 ? bounds.h : 1,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS |
                                   SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr)
        return false;
    ApplyProgramIcon(window_);
    originX_.store(bounds.x);
    originY_.store(bounds.y);
    // Without a context the window still stands: the render thread then reports that the
    // graphics device could not be made, in the user's language.
    if (MakeContext())
        SDL_GL_MakeCurrent(window_, nullptr);
    return true;
}

void MainWindow::Destroy()
{
    if (context_ != nullptr) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (clearCursor_ != nullptr) {
        SDL_FreeCursor(static_cast<SDL_Cursor*>(clearCursor_));
        clearCursor_ = nullptr;
    }
    captured_.store(false);
}

void MainWindow::Show()
{
    if (window_ == nullptr)
        return;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

void MainWindow::CapturePointer(bool capture)
{
    if (window_ == nullptr)
        return;
    // XWayland turns a hidden cursor kept inside a window (or warped) into a locked pointer that
    // only relative motion moves, so absolute devices could not move it: there the cursor stays
    // absolute, shown but clear, never warped, kept inside by the grab.
    const bool absolute = g_backend.load() == VideoBackend::XWayland;
    if (capture) {
        absolute_ = absolute;
        // Marked first: from here on nobody may take the warp below for the desktop's cursor.
        captured_.store(true);
        // The pointer must be over the window for its motion to reach it.
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (!absolute)
            SDL_WarpMouseInWindow(window_, w / 2, h / 2);
    }
    if (absolute && capture && clearCursor_ == nullptr) {
        // One pixel of the faintest alpha: nothing to see, yet not the empty cursor XWayland hides.
        if (SDL_Surface* pixel = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888); pixel != nullptr) {
            *static_cast<Uint32*>(pixel->pixels) = 0x01000000;
            clearCursor_ = SDL_CreateColorCursor(pixel, 0, 0);
            SDL_FreeSurface(pixel);
        }
    }
    if (absolute && clearCursor_ != nullptr) {
        SDL_SetCursor(capture ? static_cast<SDL_Cursor*>(clearCursor_) : SDL_GetDefaultCursor());
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_ShowCursor(capture ? SDL_DISABLE : SDL_ENABLE);
    }
    SDL_SetWindowGrab(window_, capture ? SDL_TRUE : SDL_FALSE);
    SDL_SetRelativeMouseMode(capture && !absolute ? SDL_TRUE : SDL_FALSE);
    if (!capture)
        SDL_ShowCursor(SDL_ENABLE);
    captured_.store(capture);
}

void MainWindow::WarpPointer(int x, int y)
{
    if (window_ != nullptr)
        SDL_WarpMouseInWindow(window_, x, y);
}

void MainWindow::GrabKeyboard(bool grab)
{
    if (window_ == nullptr)
        return;
    if (g_backend.load() == VideoBackend::XWayland)
        AskXWaylandKeyboardGrab(window_, grab);
    SDL_SetWindowKeyboardGrab(window_, grab ? SDL_TRUE : SDL_FALSE);
}

void MainWindow::Place(Rect bounds, bool fullScreen)
{
    if (window_ == nullptr)
        return;
    const bool isFullScreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullScreen && isFullScreen && OnX11(g_backend.load())) {
        // SDL would keep a full-screen window where it thinks the display is (it does not see
        // displays move): the window itself is moved, as a window manager moves a full-screen window
        // with its display.
        ::Display* display = nullptr;
        unsigned long xwindow = 0;
        if (X11Handles(window_, display, xwindow)) {
            XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                              static_cast<unsigned>(bounds.h));
            XFlush(display);
        }
    } else if (!fullScreen || !isFullScreen || SDL_GetWindowDisplayIndex(window_) != DisplayIndexAt(bounds)) {
        // Out of full screen to change size or display, then back on the display at `bounds`.
        if (isFullScreen)
            SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowBordered(window_, fullScreen ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        if (fullScreen)
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    originX_.store(bounds.x);
    originY_.store(bounds.y);
}

Rect MainWindow::Bounds() const
{
    Rect r;
    if (window_ == nullptr)
        return r;
    if (std::optional<Rect> x11 = X11Geometry(window_))
        return *x11;
    // A compositor places its windows itself: a full-screen window fills its display.
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) == 0)
            return {display.x, display.y, display.w, display.h};
    }
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.w, &r.h);
    return r;
}

std::uint32_t MainWindow::Id() const
{
    return window_ != nullptr ? SDL_GetWindowID(window_) : 0;
}

bool MainWindow::MakeCurrent()
{
    return window_ != nullptr && context_ != nullptr &&
           SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0;
}

void MainWindow::ReleaseCurrent()
{
    if (window_ != nullptr)
        SDL_GL_MakeCurrent(window_, nullptr);
}

void MainWindow::Swap()
{
    if (window_ != nullptr)
        SDL_GL_SwapWindow(window_);
}

bool MainWindow::SetSwapInterval(int interval)
{
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void MainWindow::DrawableSize(int& width, int& height) const
{
    width = height = 0;
    if (window_ != nullptr)
        SDL_GL_GetDrawableSize(window_, &width, &height);
}

bool MainWindow::RecreateContext()
{
    if (window_ == nullptr)
        return false;
    if (context_ != nullptr) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    return MakeContext() && MakeCurrent();
}

bool WaitEvent(Event& event, int timeoutMs)
{
    // A termination request is reported once, before anything else.
    static std::atomic<bool> terminationSeen{false};
    if (TerminationRequested() && !terminationSeen.exchange(true)) {
        event = Event{};
        event.kind = EventKind::SystemQuit;
        return true;
    }
    ServiceCovers();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeoutMs) == 0)
        return false;
    event = Event{};
    if (e.type == PostedEventType()) {
        if (e.user.code == kWakeCode) {
            ServiceCovers();
            const DesktopNews news = TakeDesktopNews();
            if (news.stacking)
                KeepCoversOnTop();
            if (news.layout && RefreshDisplays())
                event.kind = EventKind::DisplayChanged;
            return true;
        }
        event.kind = EventKind::Posted;
        event.code = e.user.code;
        return true;
    }
    if (FromCoverWindow(e)) {
        if (e.type == SDL_WINDOWEVENT)
            HandleCoverWindowEvent(e.window);
        return true;
    }
    switch (e.type) {
    case SDL_QUIT:
        event.kind = EventKind::SystemQuit;
        return true;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID)
            return true;
        event.kind = EventKind::PointerMotion;
        event.dx = e.motion.xrel;
        event.dy = e.motion.yrel;
        event.x = e.motion.x;
        event.y = e.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID)
            return true;
        event.kind = EventKind::PointerButton;
        event.pressed = e.type == SDL_MOUSEBUTTONDOWN;
        event.button = e.button.button;
        return true;
    case SDL_FINGERMOTION:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
        // Touch coordinates are fractions of the window.
        int w = 0, h = 0;
        if (SDL_Window* window = SDL_GetWindowFromID(e.tfinger.windowID); window != nullptr)
            SDL_GetWindowSize(window, &w, &h);
        else if (SDL_Window* grabbed = SDL_GetGrabbedWindow(); grabbed != nullptr)
            SDL_GetWindowSize(grabbed, &w, &h);
        event.x = static_cast<int>(e.tfinger.x * static_cast<float>(w));
        event.y = static_cast<int>(e.tfinger.y * static_cast<float>(h));
        event.finger = e.tfinger.fingerId;
        if (e.type == SDL_FINGERMOTION) {
            event.kind = EventKind::TouchMotion;
        } else {
            event.kind = EventKind::TouchButton;
            event.pressed = e.type == SDL_FINGERDOWN;
        }
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_LGUI || key == SDLK_RGUI) {
            event.kind = EventKind::LogoKey;
            event.pressed = e.type == SDL_KEYDOWN;
        } else if (key == SDLK_F4 && e.type == SDL_KEYDOWN && (e.key.keysym.mod & KMOD_ALT) != 0 &&
                   e.key.repeat == 0) {
            event.kind = EventKind::CloseRequest;
        }
        return true;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            event.kind = EventKind::CloseRequest;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            event.kind = EventKind::Activated;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            event.kind = EventKind::Deactivated;
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            event.kind = EventKind::Hidden;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            event.kind = EventKind::Minimized;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            event.kind = EventKind::Restored;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            event.kind = EventKind::Exposed;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            event.kind = EventKind::SizeChanged;
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            event.kind = EventKind::DisplayChanged;
            break;
        default:
            break;
        }
        return true;
    case SDL_DISPLAYEVENT:
        if (RefreshDisplays())
            event.kind = EventKind::DisplayChanged;
        return true;

    default:
        return true;
    }
}

void PostToMainLoop(int code)
{
    if (!g_videoStarted.load())
        return; // no main loop to wake yet
    SDL_Event e{};
    e.type = PostedEventType();
    e.user.code = code;
    SDL_PushEvent(&e);
}

} // namespace Zorva::Platform
