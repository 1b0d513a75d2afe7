// The page set: every page the child and the parent see, built once loading has finished (and
// again after a settings change that reloads the device) as the world's last child. Children in
// drawing order: the crayon, the colouring page, the selection page, the print page, the settings
// page, the two palette maps, the about and description pages. Render thread only.
#pragma once

#include "book/about.h"
#include "book/canvas.h"
#include "book/crayon.h"
#include "book/palette.h"
#include "book/print_page.h"
#include "book/selection.h"
#include "book/settings.h"
#include "book/toolbox.h"
#include "book/world.h"

#include <memory>

class CWorld::CFullRequirements : public Zorva::Renderer::CWorldGrCombine {
public:
    CFullRequirements();
    ~CFullRequirements() override;
    // The page set being shown, or null.
    static CFullRequirements* Current();

    // The colouring page: palette, toolbox and picture.
    class CArtPage : public Zorva::Renderer::CWorldGrCombine {
    public:
        // The picture dialog with its picture pane.
        class CPicture : public Zorva::GUI::CDialog {
        public:
            CPicture(const std::array<float, 4>& rect, const std::u16string& title, Zorva::GUI::CPaletteMap& colours);
            Zorva::GUI::CCanvas& Canvas() { return canvas_; }

        private:
            Zorva::GUI::CCanvas canvas_;
        };

        CArtPage(Zorva::GUI::CCrayonCombine& crayon, Zorva::GUI::CPaletteMap& colours);
        bool IsVisible() override;

        Zorva::GUI::CPaletteDialog palette;
        Zorva::GUI::CToolbox toolbox;
        CPicture picture;
    };

    Zorva::GUI::CPaletteMap& FirstMap() { return firstMap_; }
    Zorva::GUI::CPaletteMap& SecondMap() { return secondMap_; }
    Zorva::GUI::CCrayonCombine& Crayon() { return crayon_; }
    CArtPage& ArtPage() { return artPage_; }
    Zorva::GUI::CArtSelectionDialog& Selection() { return selection_; }
    Zorva::Print::CPrintDialog& PrintPage() { return printPage_; }
    Zorva::GUI::CSettingsDialog& Settings() { return settings_; }
    // The dialog of a page, or null when the page set has none.
    Zorva::Renderer::CZorva* PageDialog(Zorva::Page page) const;

    // The print snapshot: a one-shot off-screen drawable the print flow supplies; attached as the
    // last child for one frame on every visit of the print page. Empty: printing is unavailable.
    std::unique_ptr<Zorva::Renderer::CZorva> sketch;

private:
    // Built first: the picture panes of both pages read them.
    Zorva::GUI::CPaletteMap firstMap_{u"palette"};
    Zorva::GUI::CPaletteMap secondMap_{u"palette2"};
    Zorva::GUI::CCrayonCombine crayon_;
    CArtPage artPage_;
    Zorva::Print::CPrintDialog printPage_;
    Zorva::GUI::CArtSelectionDialog selection_;
    // The parent's pages.
    Zorva::GUI::CSettingsDialog settings_;
    Zorva::GUI::CAboutDialog about_;
    Zorva::GUI::CDescDialog desc_;
    std::array<Zorva::Renderer::CZorva*, Zorva::kPageCount> dialogs_{};
    // Last among the page set's listeners: every control takes a press before it.
    Zorva::GUI::CHorizontalSlider slider_;
};

namespace Zorva::Book {

// The render thread's share of the pages, plugged into the frame by the program:
// press feedback before the press channel (the crayon dips, no swipe is being tracked) ...
void OnPointerDown();
// ... release feedback before the release channel (the crayon rises) ...
void OnPointerUp();
// ... and after it (no swipe, no colour carried).
void AfterRelease();
// Quit: the colouring is kept.
void CommitOnQuit();
// Before each running frame: only the pictures shown keep their unpacked pixels.
void TrimPictures();
// Before each running frame: on the colouring page, colours first changed kLongestUnsaved
// seconds ago go to the disk, as they are now, without touching what the page shows.
void SaveColoursWhenDue();
// The first off-screen pass of a run: the current picture in the colouring page and both previews.
void ShowCurrentPicture();
// After the main pass: on entering the print page, the print snapshot is attached; without one,
// the child is back on the colouring page with the "no" jingle.
void AfterMainPass();

} // namespace Zorva::Book
