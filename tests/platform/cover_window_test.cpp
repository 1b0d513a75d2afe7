// Cover windows on a private X server, with this test's thread as the main thread: asked for from
// another thread, made and painted by the main loop, left alone by window managers, never focused,
// without a cursor whatever SDL shows elsewhere, resized and repainted, closed; one closed before
// the main thread got to it is never made.
#include "platform/cover_window.h"
#include "platform/main_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <future>
#include <thread>

namespace Zorva::Platform {
namespace {
using namespace std::chrono_literals;

// Every pixel different: x in red, y in green.
std::shared_ptr<const Picture> Gradient(int w, int h)
{
    auto p = std::make_shared<Picture>();
    p->width = w;
    p->height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p->pixels.push_back(0xFF000000u | (static_cast<std::uint32_t>(x % 256) << 16) |
                                (static_cast<std::uint32_t>(y % 256) << 8) | 0x40u);
    return p;
}

class CoverWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_.Ok());
        ASSERT_TRUE(StartVideo());
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
    }
    void TearDown() override
    {
        if (x_ != nullptr)
            XCloseDisplay(x_);
        StopVideo();
    }
    // Runs the main loop until the predicate holds.
    template <class F>
    bool Pump(F&& predicate)
    {
        return Testing::WaitFor(
            [&] {
                Event event;
                while (WaitEvent(event, 0)) {
                }
                return predicate();
            },
            20s, 10ms);
    }
    // The top-level window with the title, if one is mapped.
    ::Window Find(const std::string& title)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        ::Window found = 0;
        if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            XWindowAttributes a{};
            if (XFetchName(x_, children[i], &name) && name != nullptr) {
                if (title == name && XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }
    // Whether the screen shows the picture at `at`.
    bool Shows(const Rect& at, const Picture& picture)
    {
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), at.x, at.y, static_cast<unsigned>(at.w),
                                  static_cast<unsigned>(at.h), AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        bool same = true;
        for (int y = 0; y < at.h && same; ++y)
            for (int x = 0; x < at.w && same; ++x)
                same = (XGetPixel(image, x, y) & 0xFFFFFF) ==
                       (picture.pixels[static_cast<size_t>(y * picture.width + x)] & 0xFFFFFF);
        XDestroyImage(image);
        return same;
    }
    bool CursorVisible()
    {
        XFixesCursorImage* image = XFixesGetCursorImage(x_);
        if (image == nullptr)
            return false;
        bool visible = false;
        for (int i = 0; i < image->width * image->height; ++i)
            visible = visible || (image->pixels[i] >> 24) != 0;
        XFree(image);
        return visible;
    }

    Testing::PrivateDisplay display_;
    ::Display* x_ = nullptr;
};

TEST_F(CoverWindows, ACoverIsMadeAndPaintedForItsThreadAndFollowsItsSize)
{
    const Rect at{200, 150, 320, 240};
    const auto picture = Gradient(at.w, at.h);
    auto replies = std::make_shared<CoverMailbox>();
    const CoverId id = NewCoverId();
    std::thread asker([&] { RequestCover(id, at, "cover-one", picture, replies); });
    asker.join();

    ::Window cover = 0;
    ASSERT_TRUE(Pump([&] { return (cover = Find("cover-one")) != 0 && Shows(at, *picture); }));
    EXPECT_EQ(replies->Take().kind, CoverMessage::Kind::Created);
    // Left alone by window managers, never asking for the keyboard, never given the focus.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x_, cover, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.x, at.x);
    EXPECT_EQ(attributes.y, at.y);
    XWMHints* hints = XGetWMHints(x_, cover);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE((hints->flags & InputHint) != 0 && !hints->input);
    XFree(hints);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_, &focus, &revert);
    EXPECT_NE(focus, cover);

    // Somebody resizes it: its thread hears the new size, and the picture it sends is shown.
    auto next = std::async(std::launch::async, [&] { return replies->Take(); });
    XResizeWindow(x_, cover, 160, 100);
    XSync(x_, False);
    ASSERT_TRUE(Pump([&] { return next.wait_for(0s) == std::future_status::ready; }));
    const CoverMessage resized = next.get();
    EXPECT_EQ(resized.kind, CoverMessage::Kind::Resized);
    EXPECT_EQ(resized.width, 160);
    EXPECT_EQ(resized.height, 100);
    const auto smaller = std::make_shared<Picture>(ScalePicture(Picture{1, 1, {0xFF336699u}}, 160, 100));
    RequestCoverPicture(id, smaller);
    EXPECT_TRUE(Pump([&] { return Shows({at.x, at.y, 160, 100}, *smaller); }));

    RequestUncover(id);
    EXPECT_TRUE(Pump([&] { return Find("cover-one") == 0; }));
}

TEST_F(CoverWindows, ItsPointerShowsNothingWhateverSdlShowsElsewhere)
{
    const Rect at{400, 300, 200, 200};
    auto replies = std::make_shared<CoverMailbox>();
    const CoverId id = NewCoverId();
    RequestCover(id, at, "cover-cursor", Gradient(at.w, at.h), replies);
    ASSERT_TRUE(Pump([&] { return Find("cover-cursor") != 0; }));
    // SDL puts its cursor on every window it has when the cursor is shown.
    SDL_ShowCursor(SDL_ENABLE);
    Testing::XdoTool("mousemove 500 400");
    EXPECT_TRUE(Pump([&] { return !CursorVisible(); }));
    Testing::XdoTool("mousemove 100 100");
    EXPECT_TRUE(Pump([&] { return CursorVisible(); }));
    RequestUncover(id);
}

TEST_F(CoverWindows, OneClosedBeforeTheMainThreadGotToItIsNeverMade)
{
    auto replies = std::make_shared<CoverMailbox>();
    const CoverId gone = NewCoverId(), kept = NewCoverId();
    RequestCover(gone, {0, 0, 100, 100}, "cover-gone", nullptr, replies);
    RequestUncover(gone);
    RequestCover(kept, {300, 0, 100, 100}, "cover-kept", nullptr, replies);
    // Once the later window stands, the earlier request has been dealt with too.
    ASSERT_TRUE(Pump([&] { return Find("cover-kept") != 0; }));
    EXPECT_EQ(Find("cover-gone"), 0u);
    EXPECT_EQ(replies->Take().kind, CoverMessage::Kind::Created);
    // Without a picture the window is black.
    EXPECT_TRUE(Shows({300, 0, 100, 100}, Picture{100, 100, std::vector<std::uint32_t>(100 * 100, 0xFF000000u)}));
    RequestUncover(kept);
}

} // namespace
} // namespace Zorva::Platform
