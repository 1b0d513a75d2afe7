// Windows that cover the displays the book does not use: without frame, above other windows,
// never focused, taking no keys and showing no cursor, each painted with a picture. On X11 they are
// windows no window manager handles, painted from plain images; natively on Wayland, where the
// compositor places every window, each is full screen on its output and drawn with OpenGL.
//
// SDL's X11 back end hangs when a window surface is painted from a thread other than the one that
// pumps the events, so only the main thread touches these windows: the thread a window belongs to
// asks through the Request functions (any thread), the main loop carries the requests out
// (WaitEvent does so between events) and answers in the thread's mailbox.
#pragma once

#include "platform/displays.h"
#include "platform/picture.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace Zorva::Platform {

// What the main thread tells a cover window's thread.
struct CoverMessage {
    enum class Kind {
        Created, // the window stands and shows the picture
        Failed,  // no window could be made
        Resized, // the window was given another size: width x height
        Close,   // the owner wants the thread to end (put by the owner, not the main thread)
    };
    Kind kind = Kind::Close;
    int width = 0, height = 0;
};

// The messages of one cover window's thread, in the order they were put. Any thread.
class CoverMailbox {
public:
    void Put(const CoverMessage& message);
    // Waits for the next message.
    CoverMessage Take();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CoverMessage> queue_; // guarded by mutex_
};

using CoverId = std::uint64_t;
// A number no other cover window has had in this process.
CoverId NewCoverId();

// A window over `bounds` showing `picture` (black where there is none); the answer, Created or
// Failed, goes to `replies`, as later Resized messages do.
void RequestCover(CoverId id, Rect bounds, const std::string& titleUtf8, std::shared_ptr<const Picture> picture,
                  std::shared_ptr<CoverMailbox> replies);
// Paints the window with another picture (one made for its new size).
void RequestCoverPicture(CoverId id, std::shared_ptr<const Picture> picture);
// Closes the window; a window asked for and closed before the main thread got to it is never made.
void RequestUncover(CoverId id);

// Carries out the requests made so far. Only on the main thread (the one that started the video);
// elsewhere it does nothing. The event loop calls it; code that ends the program on the main thread
// after the loop calls it once more, so closed windows go at once.
void ServiceCovers();

} // namespace Zorva::Platform
