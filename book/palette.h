// The palette: 28 colour buttons in 4 columns of 7 on the colouring page. A press chooses the
// colour, says its name, starts the crayon's blend to it and picks the colour up, so letting go
// over the picture drops it there. Render thread only.
#pragma once

#include "gui/buttons.h"
#include "gui/dialog.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace Zorva::GUI {

class CCrayonCombine;

// The palette's colours in button order: each row one hue family, each column one shade,
// lightest first. Entry 0 is the first selected colour; entry 6 is white.
inline constexpr std::size_t kPaletteSize = 28;
extern const std::array<Rgba, kPaletteSize> kPalette;
// The spoken name of each palette colour, in the same order: a sound of the language folder.
extern const std::array<std::u16string_view, kPaletteSize> kColourNames;

// Where button k stands inside a dialog rectangle (x0, y0, x1, y1) in scene units.
PaneRect PaletteButtonPlace(const std::array<float, 4>& sceneRect, std::size_t k);

class CPaletteDialog : public CGridDialog {
public:
    // `rect` in dialog units; `title` in the user's language.
    CPaletteDialog(const std::array<float, 4>& rect, const std::u16string& title, CCrayonCombine& crayon);

    class COneColorButton : public CPushButton {
    public:
        COneColorButton(const PaneRect& place, const Rgba& colour, std::u16string_view name, CCrayonCombine& crayon);
        void OnClick() override;
        const Rgba& Colour() const { return colour_; }

    private:
        Rgba colour_;
        std::u16string name_;
        CCrayonCombine& crayon_;
    };

    const std::vector<std::unique_ptr<COneColorButton>>& Buttons() const { return buttons_; }

private:
    std::vector<std::unique_ptr<COneColorButton>> buttons_;
};

} // namespace Zorva::GUI
