// What the pages ask of the page set: switching pages, moving colours between the colouring
// page and the current picture, and showing a picture in a pane. Render thread only, except that
// the print flow may switch pages from its task when printing ends.
#pragma once

#include "file/art_record.h"
#include "gui/page.h"

#include <atomic>
#include <cstdint>

namespace Zorva::GUI {
class CArtShader;
}

namespace Zorva {
// Cleared on every entry into the print page; set when the print snapshot is attached. Written by
// the render thread (and the print task), read by all.
extern std::atomic<bool> SnapshotAttached;
} // namespace Zorva

namespace Zorva::Book {

// Makes the page current: the music changes (not for the print page, and not when the print page
// is the one being left), the pointer is taken unless the print page shows, the print snapshot is
// re-armed on entering the print page, and spoken help stops.
void SwitchPage(Page page);
// Page switches so far: a visit of a page lasts from one switch to the next.
std::uint64_t PageSwitches();
// Whether the page set has built the dialog of a page.
bool PageBuilt(Page page);

// The current picture, or null when there is none.
File::PictureEntry* CurrentPicture();
// Gives the pane the picture's texture and loads its colours into the map the pane reads.
void ShowPicture(GUI::CArtShader& pane, File::PictureEntry& picture);
// The colouring page's colours go back into the picture they were loaded from, and both maps are
// reloaded from the current picture; the profile is then saved on the worker pool.
void CommitColours();
// A region of the colouring page got a new colour: it is saved at most kLongestUnsaved seconds
// later, unless the colours are committed first.
inline constexpr double kLongestUnsaved = 30.0;
void ColoursChanged();
// Every colourable region of the colouring page fades to white.
void ClearColours();

} // namespace Zorva::Book
