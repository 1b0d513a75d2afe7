// The windows that cover every display but the primary one while the book runs, so that a child
// sees nothing else there and cannot reach other programs. Each covering window (a satellite) has
// a thread of its own, which scales the calm background picture to its display and has the main
// thread make and paint its window (platform/cover_window.h). The set follows the displays: it is
// built when the first resources are in (loading stage 3) and rearranged on every change of the
// display layout; displays that did not change keep their windows.
#pragma once

#include "kernel/thread.h"
#include "platform/cover_window.h"

#include <memory>
#include <vector>

namespace Zorva::GUI {

class CSatelliteManager {
public:
    // Decodes the "background" blob (a picture that cannot be decoded throws InvalidClass; with no
    // blob loaded the windows are black) and starts a satellite for each rectangle.
    explicit CSatelliteManager(const std::vector<Platform::Rect>& rectangles);
    // Closes the satellites in order.
    ~CSatelliteManager();
    CSatelliteManager(const CSatelliteManager&) = delete;
    CSatelliteManager& operator=(const CSatelliteManager&) = delete;

    // Keeps the satellites of rectangles still wanted, starts satellites for the new ones, then
    // closes the rest (so a display that only moved is never uncovered).
    void Rearrange(const std::vector<Platform::Rect>& rectangles);

    class CSatellite : public Thread::CThread {
    public:
        CSatellite(Platform::Rect rectangle, std::shared_ptr<const Platform::Picture> picture);
        // Tells the thread to end, joins it, then lets the window go.
        ~CSatellite() override;
        const Platform::Rect& Rectangle() const { return rectangle_; }

    protected:
        // Asks for the window and follows its size until told to end. A window that cannot be made
        // is reported as "Cannot Create a Satellite".
        void Run() override;

    private:
        std::shared_ptr<const Platform::Picture> Scaled(int width, int height) const;

        const Platform::Rect rectangle_;
        const std::shared_ptr<const Platform::Picture> picture_; // the manager's; only read
        const Platform::CoverId id_;
        const std::shared_ptr<Platform::CoverMailbox> mailbox_;
    };

private:
    std::shared_ptr<const Platform::Picture> picture_; // null when no background is loaded
    // Every satellite stays where it was made while its thread runs.
    std::vector<std::unique_ptr<CSatellite>> satellites_;
};

// The rectangles to cover: every display but the first (the primary one), each once, leaving out
// any that overlaps the primary display (a mirror of it), so the book itself is never covered.
std::vector<Platform::Rect> SatelliteRectangles(const std::vector<Platform::Rect>& displays);

// Makes the satellites match the displays now; nothing before the background can be loaded
// (LoadStage below 2). The render thread calls it when loading stage 3 starts and the main thread
// on every display change; the two never replace the satellites at the same time.
void RebuildSatellites();

} // namespace Zorva::GUI
