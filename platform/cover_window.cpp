#include "platform/cover_window.h"

#include "platform/video_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <vector>

namespace Zorva::Platform {
namespace {

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using RendererHandle = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct Request {
    enum class Kind { Create, Picture, Uncover } kind = Kind::Create;
    CoverId id = 0;
    Rect bounds;
    std::string title;
    std::shared_ptr<const Picture> picture;
    std::shared_ptr<CoverMailbox> replies;
};

// One standing cover window (main thread).
struct Cover {
    WindowHandle window;
    // Natively on Wayland, where a window has no surface of plain pixels: drawn with OpenGL.
    // Goes before the window.
    RendererHandle renderer;
    Rect bounds;
    std::shared_ptr<const Picture> picture;
    std::shared_ptr<CoverMailbox> replies;
    ::Window xwindow = 0;
};

std::atomic<CoverId> g_nextId{1};
std::mutex g_requestsMutex;
std::vector<Request> g_requests; // guarded by g_requestsMutex
std::map<CoverId, Cover> g_covers; // main thread only

// SDL's connection, known once a cover window stands (main thread).
::Display* g_display = nullptr;

void Queue(Request request)
{
    {
        std::lock_guard lock(g_requestsMutex);
        g_requests.push_back(std::move(request));
    }
    WakeEventLoop();
}

// The window manager leaves it alone (no frame, no focus, no moving), it never asks for the keyboard
// and the pointer over it shows nothing.
void MakeCoverOnX11(::Display* display, ::Window xwindow, const Rect& bounds)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, xwindow, CWOverrideRedirect, &attributes);
    if (XWMHints* hints = XAllocWMHints(); hints != nullptr) {
        hints->flags = InputHint;
        hints->input = False;
        XSetWMHints(display, xwindow, hints);
        XFree(hints);
    }
    // Only what painting needs: no keys, no focus changes, no pointer.
    XSelectInput(display, xwindow, ExposureMask | StructureNotifyMask);
    // SDL sets its cursor on every window it has; an input-only child with an empty cursor of its own
    // keeps the cover's pointer invisible whatever SDL shows elsewhere.
    const char empty[1] = {0};
    const Pixmap pixmap = XCreateBitmapFromData(display, xwindow, empty, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
    XSetWindowAttributes childAttributes{};
    childAttributes.cursor = cursor;
    const ::Window child = XCreateWindow(display, xwindow, 0, 0, static_cast<unsigned>(std::max(bounds.w, 16384)),
                                         static_cast<unsigned>(std::max(bounds.h, 16384)), 0, 0, InputOnly,
                                         CopyFromParent, CWCursor, &childAttributes);
    XFreeCursor(display, cursor);
    XMapWindow(display, child);
    // Mapped here rather than through SDL, which gives a window the input focus when no window
    // manager runs.
    XMapRaised(display, xwindow);
    XFlush(display);
}

void PaintWithRenderer(Cover& cover)
{
    SDL_Renderer* renderer = cover.renderer.get();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (const Picture* picture = cover.picture.get(); picture != nullptr && !picture->pixels.empty()) {
        TextureHandle texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                picture->width, picture->height));
        if (texture && SDL_UpdateTexture(texture.get(), nullptr, picture->pixels.data(), picture->width * 4) == 0) {
            // Pre-multiplied colours over the black window: copied as they are, stretched until the
            // window's thread sends a picture of the window's size.
            SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
            SDL_RenderCopy(renderer, texture.get(), nullptr, nullptr);
        }
    }
    SDL_RenderPresent(renderer);
}

void Paint(Cover& cover)
{
    if (cover.renderer) {
        PaintWithRenderer(cover);
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(cover.window.get());
    if (surface == nullptr)
        return;
    const Picture* picture = cover.picture.get();
    if (picture == nullptr || picture->pixels.empty()) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    } else {
        SurfaceHandle source(SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(picture->pixels.data()), picture->width, picture->height, 32,
            picture->width * 4, SDL_PIXELFORMAT_ARGB8888));
        if (!source)
            return;
        // Pre-multiplied colours over the black window: copied as they are.
        SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
        if (picture->width == surface->w && picture->height == surface->h)
            SDL_BlitSurface(source.get(), nullptr, surface, nullptr);
        else // until the window's thread sends a picture of the new size
            SDL_BlitScaled(source.get(), nullptr, surface, nullptr);
    }
    SDL_UpdateWindowSurface(cover.window.get());
}

void Create(const Request& request)
{
    // A compositor places windows itself: natively on Wayland a cover is full screen on the output
    // at its bounds. Such a window opens on that output's workspace, which is not the focused one,
    // so the book keeps the focus.
    const bool wayland = CurrentVideoBackend() == VideoBackend::Wayland;
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                         SDL_WINDOW_SKIP_TASKBAR | (wayland ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    WindowHandle window(SDL_CreateWindow(request.title.c_str(), request.bounds.x, request.bounds.y,
                                         std::max(1, request.bounds.w), std::max(1, request.bounds.h), flags));
    Cover cover;
    if (window && wayland) {
        cover.renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
        if (!cover.renderer)
            window.reset();
    }
    if (!window) {
        request.replies->Put({CoverMessage::Kind::Failed});
        return;
    }
    ApplyProgramIcon(window.get());
    cover.bounds = request.bounds;
    cover.picture = request.picture;
    cover.replies = request.replies;
    ::Display* display = nullptr;
    unsigned long xwindow = 0;
    if (X11Handles(window.get(), display, xwindow)) {
        g_display = display;
        MakeCoverOnX11(display, xwindow, request.bounds);
        cover.xwindow = xwindow;
    } else {
        SDL_ShowWindow(window.get());
    }
    cover.window = std::move(window);
    auto [it, inserted] = g_covers.insert_or_assign(request.id, std::move(cover));
    Paint(it->second);
    request.replies->Put({CoverMessage::Kind::Created});
}

Cover* FindCover(Uint32 windowId)
{
    for (auto& [id, cover] : g_covers)
        if (SDL_GetWindowID(cover.window.get()) == windowId)
            return &cover;
    return nullptr;
}

} // namespace

void CoverMailbox::Put(const CoverMessage& message)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(message);
    }
    ready_.notify_one();
}

CoverMessage CoverMailbox::Take()
{
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    const CoverMessage message = queue_.front();
    queue_.pop_front();
    return message;
}

CoverId NewCoverId()
{
    return g_nextId.fetch_add(1);
}

void RequestCover(CoverId id, Rect bounds, const std::string& titleUtf8, std::shared_ptr<const Picture> picture,
                  std::shared_ptr<CoverMailbox> replies)
{
    Request request;
    request.kind = Request::Kind::Create;
    request.id = id;
    request.bounds = bounds;
    request.title = titleUtf8;
    request.picture = std::move(picture);
    request.replies = std::move(replies);
    Queue(std::move(request));
}

void RequestCoverPicture(CoverId id, std::shared_ptr<const Picture> picture)
{
    Request request;
    request.kind = Request::Kind::Picture;
    request.id = id;
    request.picture = std::move(picture);
    Queue(std::move(request));
}

void RequestUncover(CoverId id)
{
    Request request;
    request.kind = Request::Kind::Uncover;
    request.id = id;
    Queue(std::move(request));
}

void ServiceCovers()
{
    if (!OnVideoThread())
        return;
    std::vector<Request> work;
    {
        std::lock_guard lock(g_requestsMutex);
        work.swap(g_requests);
    }
    std::set<CoverId> closing;
    for (const Request& r : work)
        if (r.kind == Request::Kind::Uncover)
            closing.insert(r.id);
    for (Request& r : work) {
        switch (r.kind) {
        case Request::Kind::Create:
            if (!closing.contains(r.id))
                Create(r);
            break;
        case Request::Kind::Picture:
            if (auto it = g_covers.find(r.id); it != g_covers.end()) {
                it->second.picture = std::move(r.picture);
                Paint(it->second);
            }
            break;
        case Request::Kind::Uncover:
            g_covers.erase(r.id);
            break;
        }
    }
}

bool IsCoverWindow(Uint32 windowId)
{
    return FindCover(windowId) != nullptr;
}

void HandleCoverWindowEvent(const SDL_WindowEvent& event)
{
    Cover* cover = FindCover(event.windowID);
    if (cover == nullptr)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        Paint(*cover);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Paint(*cover);
        if (!cover->picture || cover->picture->width != event.data1 || cover->picture->height != event.data2)
            cover->replies->Put({CoverMessage::Kind::Resized, event.data1, event.data2});
        break;
    default:
        // A cover is never closed, focused or moved by anyone but its owner.
        break;
    }
}

void KeepCoversOnTop()
{
    if (g_display == nullptr || g_covers.empty())
        return;
    ::Window rootReturn = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(g_display, DefaultRootWindow(g_display), &rootReturn, &parent, &children, &count))
        return;
    std::vector<::Window> stack(children, children + count); // bottom to top
    if (children != nullptr)
        XFree(children);
    std::set<::Window> ours;
    for (const auto& [id, cover] : g_covers)
        ours.insert(cover.xwindow);
    // The lowest cover; a foreign window above it that overlaps a cover and can be seen is too high.
    auto lowest = std::find_if(stack.begin(), stack.end(), [&](::Window w) { return ours.contains(w); });
    bool raise = false;
    for (auto it = lowest; it != stack.end() && !raise; ++it) {
        if (ours.contains(*it))
            continue;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(g_display, *it, &a) || a.map_state != IsViewable || a.c_class == InputOnly)
            continue;
        const Rect r{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
        for (const auto& [id, cover] : g_covers)
            raise = raise || r.Intersects(cover.bounds);
    }
    if (!raise)
        return;
    for (const auto& [id, cover] : g_covers)
        if (cover.xwindow != 0)
            XRaiseWindow(g_display, cover.xwindow);
    XFlush(g_display);
}

} // namespace Zorva::Platform
