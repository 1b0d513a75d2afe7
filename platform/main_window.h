// The program's main window and its OpenGL context, the displays, and the main thread's event loop.
//
// Window and event calls belong to the main thread; MakeCurrent, Swap, SetSwapInterval,
// DrawableSize and RecreateContext belong to the thread that renders.
#pragma once

#include "platform/displays.h"
#include "platform/picture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace Zorva::Platform {

// Thread-safe X11 access (one thread renders while another pumps events) and SDL's video hints.
// SDL's own threads read hints without a lock, so this runs first thing, before the audio engine
// starts SDL's audio thread; every hint the program sets belongs here.
void PrepareVideo();
// Starts the video and event subsystems (preparing them first if that has not happened). False
// when no display can be opened.
bool StartVideo();
void StopVideo();

// The primary display's refresh rate in hertz; 60 when the display does not tell.
int PrimaryDisplayRefreshRate();

// What the windows are shown through: a Wayland compositor natively (preferred whenever a Wayland
// session runs), an X server, or an X server that a Wayland compositor runs (XWayland: the program
// then reaches the compositor only through what XWayland forwards). Unknown before StartVideo and
// for other drivers.
enum class VideoBackend { Unknown, X11, XWayland, Wayland };
VideoBackend CurrentVideoBackend();

// The program's icon, set on every window made from then on (main thread).
void SetProgramIcon(std::shared_ptr<const Picture> icon);

// What the OpenGL context was made with.
struct ContextInfo {
    bool robust = false; // reset notification is on: a lost context can be detected
};

class MainWindow {
public:
    MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow();

    // A hidden full-screen window on the display at `bounds` (the window manager or compositor is
    // told it is full screen, so no panel stays above it), with an OpenGL 4.5 core context that is
    // left current on no thread (MakeCurrent fails when there is none). False when no window could
    // be made.
    bool Create(const std::string& titleUtf8, Rect bounds);
    void Destroy();
    bool Exists() const { return window_ != nullptr; }

    void Show();
    // The pointer belongs to the program: the system cursor hidden, raw relative motion, the
    // cursor kept inside the window; or everything given back to the desktop. Through XWayland
    // the motion stays absolute (AbsolutePointer): relative motion there comes only from a
    // relative mouse, so a tablet, a touch screen or a remote desktop would leave the pointer
    // still or send it astray.
    void CapturePointer(bool capture);
    // Captured, and the program's pointer follows where the system cursor is (PointerMotion x, y)
    // rather than its relative motion.
    bool AbsolutePointer() const { return captured_.load() && absolute_; }
    // Puts the system cursor at a point of the window (pixels).
    void WarpPointer(int x, int y);
    // With the keyboard grabbed the desktop never sees the keys (the logo keys, Alt+F4): on X11 a
    // keyboard grab, natively on Wayland the compositor's shortcuts inhibitor; through XWayland the
    // compositor is also asked to let XWayland's grab through (mutter asks the user once).
    void GrabKeyboard(bool grab);
    // Full screen on the display at `bounds`, or a framed window of that size.
    void Place(Rect bounds, bool fullScreen);
    Rect Bounds() const;
    std::uint32_t Id() const;
    // Any thread: whether the program holds the pointer (CapturePointer), and where the window was
    // last put on the screen (Create, Place).
    bool PointerCaptured() const { return captured_.load(); }
    int OriginX() const { return originX_.load(); }
    int OriginY() const { return originY_.load(); }

    // Render thread.
    bool MakeCurrent();
    void ReleaseCurrent();
    void Swap();
    bool SetSwapInterval(int interval);
    void DrawableSize(int& width, int& height) const;
    // A fresh context after the old one was lost; current on the calling thread.
    bool RecreateContext();
    const ContextInfo& Context() const { return info_; }

private:
    bool MakeContext();

    ::SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    ContextInfo info_;
    bool absolute_ = false;         // main thread writes while not captured
    void* clearCursor_ = nullptr;   // SDL_Cursor, shown while captured through XWayland
    std::atomic<bool> captured_{false};      // main thread writes, any thread reads
    std::atomic<int> originX_{0}, originY_{0}; // main thread writes, any thread reads
};

// Events of the main thread's loop, as the shell needs them.
enum class EventKind {
    None,
    PointerMotion,  // relative motion in pixels: dx, dy; where the system cursor is: x, y
    PointerButton,  // a mouse button: pressed, button (1 left, 3 right)
    TouchMotion,    // a finger moved, in window pixels: finger, x, y
    TouchButton,    // a finger touched (pressed) or left the screen: finger, x, y
    LogoKey,        // pressed (repeat is reported as pressed again)
    CloseRequest,   // Alt+F4 or the window manager's close
    SystemQuit,     // a termination signal or the session ending
    Activated,      // the window got the input focus
    Deactivated,    // the window lost it
    Hidden,         // unmapped: nothing can be seen
    Exposed,        // visible again
    Minimized,      // made an icon
    Restored,       // back from an icon
    SizeChanged,    // the window's size changed
    DisplayChanged, // displays were added, removed, moved or resized, or the window went to another
    Posted,         // an event posted by PostToMainLoop: code
};

struct Event {
    EventKind kind = EventKind::None;
    int dx = 0, dy = 0;
    int x = 0, y = 0;
    int button = 0;
    bool pressed = false;
    int code = 0;
    std::int64_t finger = 0;
};

// Waits up to `timeoutMs` for the next event of interest. False when none came. Between events it
// carries out what other threads asked of the cover windows (platform/cover_window.h) and keeps
// them painted and on top.
bool WaitEvent(Event& event, int timeoutMs);

// Thread-safe: wakes the main loop with an event of kind Posted and the given code. Nothing is
// posted while the video is not started (before StartVideo succeeds, after StopVideo).
void PostToMainLoop(int code);

} // namespace Zorva::Platform
