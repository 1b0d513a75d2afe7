// Driving Book as a child does, under Xvfb with real X input: where its controls are on a
// 1920 x 1080 screen, starting it, moving and pressing, and looking at the picture. Shared by the
// desktop tests and the benchmark.
#pragma once

#include "tests/renderer/screen_shot.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zorva::Testing::Driver {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Places on a 1920 x 1080 screen: scene x +1 is the left edge, 960 pixels per unit, y up.
struct Point {
    int x, y;
};
inline constexpr Point kCentre{960, 540};
inline constexpr Point kLeftArrow{94, 540};
inline constexpr Point kOk{960, 997};
inline constexpr Point kSelectionExit{1826, 997};
inline constexpr Point kBlank{1495, 997};
inline constexpr Point kPrint{1605, 997};
inline constexpr Point kToolboxExit{1826, 997};
// Where the pointer rests while the screen is looked at: the crayon then stands over the frame.
inline constexpr Point kRest{1880, 1040};
// The selection page's preview and the colouring page's picture, as x, y, width, height.
inline constexpr int kPreview[4] = {434, 168, 1052, 744};
inline constexpr int kPane[4] = {31, 105, 1328, 944};

// Palette buttons: column c, row r.
inline Point Colour(int column, int row)
{
    return {1495 + 110 * column, 172 + row * 935 / 10};
}
inline const Point kBlue = Colour(1, 2), kGreen = Colour(0, 4), kRed = Colour(1, 0), kYellow = Colour(0, 5);

inline bool IsBlue(const Pixel& p)
{
    return p.b > 200 && p.r < 60 && p.g < 60;
}
inline bool IsGreen(const Pixel& p)
{
    return p.g > 200 && p.r < 60 && p.b < 60;
}
inline bool IsRed(const Pixel& p)
{
    return p.r > 200 && p.g < 60 && p.b < 60;
}
inline bool IsYellow(const Pixel& p)
{
    return p.r > 220 && p.g > 200 && p.b < 60;
}
inline bool IsWhite(const Pixel& p)
{
    return p.r > 235 && p.g > 235 && p.b > 235;
}
inline bool IsInk(const Pixel& p)
{
    return p.r < 100 && p.g < 100 && p.b < 100;
}

// Every pixel of a square of side 2 * half + 1 around (x, y) satisfies the predicate.
template <class F>
bool All(const ScreenShot& shot, int x, int y, int half, F&& predicate)
{
    return shot.Count(x, y, half, predicate) == (2 * half + 1) * (2 * half + 1);
}

// Where the crayon may stand when the pointer is (or was) at one of these places: it leans up
// and a little to the right of its tip. Comparisons of the screen leave these boxes out, so a
// shot taken a frame before the crayon moved compares the same.
struct Crayons {
    std::vector<Point> at;
    bool Cover(int x, int y) const
    {
        for (const Point& p : at)
            if (x >= p.x - 40 && x <= p.x + 100 && y >= p.y - 190 && y <= p.y + 30)
                return true;
        return false;
    }
};

// How many pixels of two shots of a picture at (left, top) are paper in one and not in the other,
// inside the columns [from, to), outside the crayon's boxes. (The outlines' soft edges take the
// outline's slowly changing colour; they are never paper.)
inline int Differences(const ScreenShot& a, const ScreenShot& b, int left, int top, int from, int to, const Crayons& crayons)
{
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = from; x < to; ++x)
            n += !crayons.Cover(left + x, top + y) && IsWhite(a.At(x, y)) != IsWhite(b.At(x, y)) ? 1 : 0;
    return n;
}

// A place in the colouring page's picture and the same place in the selection page's preview.
struct PicturePoint {
    Point pane;
    Point Preview() const
    {
        const double u = static_cast<double>(pane.x - kPane[0]) / kPane[2];
        const double v = static_cast<double>(pane.y - kPane[1]) / kPane[3];
        return {kPreview[0] + static_cast<int>(u * kPreview[2]), kPreview[1] + static_cast<int>(v * kPreview[3])};
    }
};

// One run of Book, driven by a child.
class Child {
public:
    // Starts Book in the language with the wipe held in `holdFolder`; `env` adds to its environment
    // (SDL's silent audio driver unless it names another).
    Child(const std::string& lang, const fs::path& holdFolder, std::map<std::string, std::string> env = {})
    {
        ::setenv("LANG", lang.c_str(), 1);
        env.try_emplace("SDL_AUDIODRIVER", "dummy");
        env["ZORVA_TEST_WIPE_HOLD"] = holdFolder.string();
        book_ = std::make_unique<Testing::Process>(Testing::BookPath(), std::vector<std::string>{}, env);
    }
    Testing::Process& Book() { return *book_; }

    void MoveTo(Point p)
    {
        Testing::XdoTool("mousemove_relative -- " + std::to_string(p.x - at_.x) + " " + std::to_string(p.y - at_.y));
        at_ = p;
    }
    void Click(Point p)
    {
        MoveTo(p);
        Testing::XdoTool("click 1");
    }
    // Presses at `from`, moves to `to` in four steps, lets go.
    void Drag(Point from, Point to)
    {
        MoveTo(from);
        Testing::XdoTool("mousedown 1");
        for (int step = 1; step <= 4; ++step)
            MoveTo({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
        Testing::XdoTool("mouseup 1");
    }
    void Rest() { MoveTo(kRest); }

    static std::optional<ScreenShot> Preview() { return Testing::GrabScreen(kPreview[0], kPreview[1], kPreview[2], kPreview[3]); }
    static std::optional<ScreenShot> Pane() { return Testing::GrabScreen(kPane[0], kPane[1], kPane[2], kPane[3]); }

    // The selection page: wood beside the picture, the grey arrow button at the left edge, no
    // palette.
    static bool OnSelectionPage()
    {
        const auto wood = Testing::GrabScreen(190, 790, 21, 21);
        const auto arrow = Testing::GrabScreen(kLeftArrow.x - 30, kLeftArrow.y - 30, 61, 61);
        const auto red = Testing::GrabScreen(kRed.x - 10, kRed.y - 10, 21, 21);
        auto grey = [](const Pixel& p) {
            return std::abs(p.r - p.g) < 15 && std::abs(p.g - p.b) < 15 && p.r > 100 && p.r < 235;
        };
        return wood && arrow && red &&
               wood->Count(10, 10, 10, Testing::Woody) > 400 &&
               arrow->Count(30, 30, 30, grey) > 500 && red->Count(10, 10, 6, IsRed) == 0;
    }
    // The colouring page: the palette's red button.
    static bool OnColouringPage()
    {
        const auto shot = Testing::GrabScreen(kRed.x - 10, kRed.y - 10, 21, 21);
        return shot && shot->Count(10, 10, 6, IsRed) > 100;
    }

private:
    std::unique_ptr<Testing::Process> book_;
    Point at_ = kCentre;
};

// A white square in the picture, as near its middle as possible, away from `avoid`.
inline std::optional<PicturePoint> WhiteSquare(const ScreenShot& pane, const std::vector<Point>& avoid)
{
    std::optional<PicturePoint> best;
    long bestDistance = 0;
    for (int y = 60; y < pane.height - 60; y += 16)
        for (int x = 60; x < pane.width - 60; x += 16) {
            const Point p{kPane[0] + x, kPane[1] + y};
            bool far = true;
            for (const Point& a : avoid)
                far = far && (std::abs(a.x - p.x) > 150 || std::abs(a.y - p.y) > 150);
            if (!far || !All(pane, x, y, 16, IsWhite))
                continue;
            const long d = (x - pane.width / 2) * (x - pane.width / 2) + (y - pane.height / 2) * (y - pane.height / 2);
            if (!best || d < bestDistance) {
                best = PicturePoint{p};
                bestDistance = d;
            }
        }
    return best;
}

// The middle of a thick stretch of outline on the picture's middle rows, away from `avoid`.
inline std::optional<Point> Outline(const ScreenShot& pane, Point avoid)
{
    for (int y = pane.height / 2; y < pane.height - 40; y += 7) {
        int run = 0;
        for (int x = 40; x < pane.width - 40; ++x) {
            run = IsInk(pane.At(x, y)) && IsInk(pane.At(x, y - 3)) && IsInk(pane.At(x, y + 3)) ? run + 1 : 0;
            const Point p{kPane[0] + x - 5, kPane[1] + y};
            if (run == 10 && !IsInk(pane.At(x + 1, y)) && (std::abs(p.x - avoid.x) > 150 || std::abs(p.y - avoid.y) > 150))
                return p;
        }
    }
    return std::nullopt;
}

template <class F>
bool PaneShows(const PicturePoint& at, F&& colour)
{
    return Testing::WaitFor(
        [&] {
            const auto shot = Testing::GrabScreen(at.pane.x - 8, at.pane.y - 8, 17, 17);
            return shot && All(*shot, 8, 8, 8, colour);
        },
        120s, 100ms);
}

template <class F>
bool PreviewShows(const PicturePoint& at, F&& colour)
{
    const Point p = at.Preview();
    return Testing::WaitFor(
        [&] {
            const auto shot = Testing::GrabScreen(p.x - 5, p.y - 5, 11, 11);
            return shot && All(*shot, 5, 5, 5, colour);
        },
        120s, 100ms);
}

// Starts Book, waits for the selection page with the pointer beside the picture.
inline std::unique_ptr<Child> StartAtSelection(const std::string& lang, const fs::path& holdFolder,
                                               std::map<std::string, std::string> env = {})
{
    auto child = std::make_unique<Child>(lang, holdFolder, std::move(env));
    if (!Testing::WaitFor(Child::OnSelectionPage, 600s, 300ms))
        return nullptr;
    child->MoveTo(kLeftArrow);
    return child;
}

// OK, then a white region of the picture coloured with a palette colour.
template <class F>
std::optional<PicturePoint> ColourSomething(Child& child, Point colour, F&& shows, const std::vector<Point>& avoid)
{
    child.Rest();
    const auto pane = Child::Pane();
    if (!pane)
        return std::nullopt;
    const auto at = WhiteSquare(*pane, avoid);
    if (!at)
        return std::nullopt;
    child.Click(colour);
    child.Click(at->pane);
    child.Rest();
    if (!PaneShows(*at, shows))
        return std::nullopt;
    return at;
}


} // namespace Zorva::Testing::Driver
