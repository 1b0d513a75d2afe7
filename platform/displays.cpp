/*
 * Keeps the list of displays that any thread may read, and refreshes it on the main thread from
 * the X server's XRandR monitors, or from SDL when those are missing or the video runs natively on
 * Wayland. A DesktopWatch owns a second X connection and a thread that blocks in poll on it.
 * Layout and stacking notices set two atomic flags and wake the main loop, which takes the flags
 * through TakeDesktopNews and then calls RefreshDisplays. g_displays and g_read share one mutex,
 * so a reader always sees a whole list.
 */
#include "platform/displays.h"

#include "platform/descriptor.h"
#include "platform/main_window.h"
#include "platform/video_internal.h"
#include "platform/x11_connection.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

namespace Zorva::Platform {
namespace {

std::mutex g_mutex;
std::vector<Rect> g_displays; // guarded by g_mutex; written on the main thread
// Stays false until the first RefreshDisplays, so Displays falls back to SDL and the first refresh
// always reports a change.
bool g_read = false;          // guarded by g_mutex

// The server's monitors, primary first; nothing when XRandR 1.5 is not there.
std::optional<std::vector<Rect>> ServerMonitors()
{
    ::Display* display = QueryConnection();
    if (display == nullptr)
        return std::nullopt;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Monitors need XRandR 1.5. The version is folded as major*100+minor, so 1.4 gives 104 and is
    // refused, while 1.5 gives 105 and passes.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105)
        return std::nullopt;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (monitors == nullptr)
        return std::nullopt;
    std::vector<Rect> list;
    int primary = -1;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        list.push_back({m.x, m.y, m.width, m.height});
        // Only the first monitor flagged primary counts.
        if (m.primary && primary < 0)
            primary = i;
    }
    XRRFreeMonitors(monitors);
    // Without a primary flag, the first monitor covering the pixel at 0,0 is taken; if none covers
    // it, primary stays -1 and the server's order stands.
    if (primary < 0)
        for (int i = 0; i < count && primary < 0; ++i)
            if (list[static_cast<size_t>(i)].Intersects({0, 0, 1, 1}))
                primary = i;
    // Moves the primary to the front while the others keep their order: with primary 2 and
    // monitors A,B,C, the range is rotated to C,A,B.
    if (primary > 0)
        std::rotate(list.begin(), list.begin() + primary, list.begin() + primary + 1);
    return list;
}

// SDL's list: its first display is the server's primary one.
std::vector<Rect> SdlDisplays()
{
    std::vector<Rect> list;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r{};
        // A display whose bounds SDL cannot read is skipped, so positions in this list need not
        // match SDL's indexes.
        if (SDL_GetDisplayBounds(i, &r) == 0)
            list.push_back({r.x, r.y, r.w, r.h});
    }
    return list;
}

std::atomic<bool> g_layoutNews{false}, g_stackingNews{false}; // the watch sets, the main thread takes

class DesktopWatch {
public:
    DesktopWatch() : thread_([this] { Run(); }) {}
    ~DesktopWatch()
    {
        const std::uint64_t one = 1;
        // Writing to the eventfd wakes the poll in Run, which then returns.
        if (wake_.get() >= 0 && ::write(wake_.get(), &one, sizeof one) < 0) {
            // Full only after 2^64 - 2 signals: the watch ends anyway.
        }
        // Xlib ends the process from the thread that finds the server gone: never join oneself.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    DesktopWatch(const DesktopWatch&) = delete;
    DesktopWatch& operator=(const DesktopWatch&) = delete;

private:
    void Run()
    {
        ::Display* display = connection_.Get();
        // Without its own connection or its eventfd the thread ends at once, and the destructor
        // still joins it.
        if (display == nullptr || wake_.get() < 0)
            return;
        int eventBase = -1, errorBase = 0;
        // Without XRandR, eventBase stays -1 and only the root's window notices are watched.
        if (!XRRQueryExtension(display, &eventBase, &errorBase))
            eventBase = -1;
        const ::Window root = DefaultRootWindow(display);
        // SubstructureNotify on the root reports other windows being mapped, moved or restacked,
        // any of which may put something over the covers.
        XSelectInput(display, root, SubstructureNotifyMask);
        if (eventBase >= 0)
            XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        XFlush(display);
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        for (;;) {
            bool news = false;
            // Events Xlib has already read into its queue are drained first, because poll only
            // sees bytes still waiting on the socket.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (eventBase >= 0 && event.type == eventBase + RRScreenChangeNotify) {
                    XRRUpdateConfiguration(&event);
                    g_layoutNews.store(true);
                    news = true;
                } else if (eventBase >= 0 && event.type == eventBase + RRNotify) {
                    g_layoutNews.store(true);
                    news = true;
                } else if (event.type == MapNotify || event.type == ConfigureNotify || event.type == CirculateNotify) {
                    g_stackingNews.store(true);
                    news = true;
                }
            }
            // One wake-up covers a whole batch of events, however many arrived.
            if (news)
                WakeEventLoop();
            // EINTR simply loops again; any other poll failure ends the watch.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            // A write to the eventfd, or the server connection hanging up or failing, ends the
            // watch.
            if ((fds[1].revents & POLLIN) != 0 || (fds[0].revents & (POLLHUP | POLLERR)) != 0)
                return;
        }
    }

    X11Connection connection_;
    Descriptor wake_{::eventfd(0, EFD_CLOEXEC)}; // written once to end the wait
    // Members start in declaration order, so the thread starts only once connection_ and wake_
    // exist, and the destructor body joins it before they go.
    std::thread thread_; // last: starts once the rest stands
};

std::unique_ptr<DesktopWatch> g_watch; // main thread

} // namespace

void StartDesktopWatch()
{
    // A second start keeps the watch that is already running.
    if (!g_watch)
        g_watch = std::make_unique<DesktopWatch>();
}

void StopDesktopWatch()
{
    g_watch.reset();
}

DesktopNews TakeDesktopNews()
{
    DesktopNews news;
    // exchange clears each flag as it reads it, so a notice set between two takes is reported
    // once.
    news.layout = g_layoutNews.exchange(false);
    news.stacking = g_stackingNews.exchange(false);
    return news;
}

bool RefreshDisplays()
{
    // Natively on Wayland SDL follows the compositor's outputs itself.
    std::optional<std::vector<Rect>> fresh;
    if (CurrentVideoBackend() != VideoBackend::Wayland)
        fresh = ServerMonitors();
    if (!fresh || fresh->empty())
        fresh = SdlDisplays();
    std::lock_guard lock(g_mutex);
    // The whole list is compared, order included, so a change of primary alone counts as a change.
    const bool changed = !g_read || *fresh != g_displays;
    g_displays = std::move(*fresh);
    g_read = true;
    return changed;
}

std::vector<Rect> Displays()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_read)
            return g_displays;
    }
    // Before the main thread has read the layout: what SDL knows.
    return SdlDisplays();
}

std::optional<Rect> PrimaryDisplayBounds()
{
    const std::vector<Rect> list = Displays();
    if (list.empty())
        return std::nullopt;
    return list.front();
}

} // namespace Zorva::Platform
