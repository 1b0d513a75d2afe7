/*
 * Defines the palette colours and their spoken names, lays out one button per colour in a grid of
 * kRows rows, and wires each button to the crayon. Buttons fill column by column: k / kRows picks
 * the column, counted leftward from the right edge, and k % kRows picks the row, counted down from
 * the top. Pressing a button marks a paint drag, so a release over the picture colours the region
 * there; it also starts the crayon's colour blend and says the colour's name.
 */
#include "book/palette.h"

#include "book/canvas.h"
#include "book/crayon.h"
#include "gui/sound.h"

namespace Zorva::GUI {

// Entry k goes with kColourNames[k] and button k; entry 0 is the colour the crayon starts with.
const std::array<Rgba, kPaletteSize> kPalette = {{
    {1, 0.400863647f, 0.400863647f, 1},
    {1, 0, 1, 1},
    {0.400863647f, 0.400863647f, 1, 1},
    {0, 1, 1, 1},
    {0, 1, 0, 1},
    {1, 0.893288851f, 0, 1},
    {1, 1, 1, 1},
    {1, 0, 0, 1},
    {0.531049192f, 0, 0.531049192f, 1},
    {0, 0, 1, 1},
    {0, 0.531049192f, 0.531049192f, 1},
    {0, 0.531049192f, 0, 1},
    {0.893288851f, 0.531049192f, 0, 1},
    {0.400863647f, 0.400863647f, 0.400863647f, 1},
    {0.400863647f, 0, 0, 1},
    {0.217637628f, 0, 0.217637628f, 1},
    {0, 0, 0.400863647f, 1},
    {0, 0.217637628f, 0.217637628f, 1},
    {0, 0.217637628f, 0, 1},
    {0.531049192f, 0.217637628f, 0, 1},
    {0.0872430205f, 0.0872430205f, 0.0872430205f, 1},
    {0.0872430205f, 0, 0, 1},
    {0.0473661385f, 0, 0.0473661385f, 1},
    {0, 0, 0.0872430205f, 1},
    {0, 0.0473661385f, 0.0473661385f, 1},
    {0, 0.0473661385f, 0, 1},
    {0.217637628f, 0.0473661385f, 0, 1},
    {0, 0, 0, 1},
}};

// Column by column, as the buttons: the lightest shades, the plain colours, the dark and the very
// dark ones.
const std::array<std::u16string_view, kPaletteSize> kColourNames = {
    u"colour_pink", u"colour_bright_pink", u"colour_light_blue", u"colour_sky_blue",
    u"colour_light_green", u"colour_yellow", u"colour_white",
    u"colour_red", u"colour_purple", u"colour_blue", u"colour_turquoise",
    u"colour_green", u"colour_orange", u"colour_light_grey",
    u"colour_dark_red", u"colour_dark_purple", u"colour_dark_blue", u"colour_dark_turquoise",
    u"colour_dark_green", u"colour_light_brown", u"colour_dark_grey",
    u"colour_very_dark_red", u"colour_very_dark_purple", u"colour_very_dark_blue", u"colour_very_dark_turquoise",
    u"colour_very_dark_green", u"colour_brown", u"colour_black",
};

namespace {
constexpr std::size_t kRows = 7;
// The insets of every page dialog's content from its frame.
constexpr float kSideInset = 0.0325f, kTopInset = 0.10968749f;
} // namespace

PaneRect PaletteButtonPlace(const std::array<float, 4>& r, std::size_t k)
{
    // For r = {0,0,1,1}: w = 0.85375, columnStep = 0.2296875, h ≈ 0.101374 and rowStep ≈ 0.117624;
    // button 8 (column 1, row 1) is placed at x = 0.6728125, y ≈ 0.702689, with sizes 0.10671875
    // and ≈ 0.050687.
    const float left = r[0] + kSideInset, right = r[2] - kSideInset;
    const float bottom = r[1] + kSideInset, top = r[3] - kTopInset;
    const float w = (right - left) - 0.08125f;
    const float columnStep = w * 0.25f + 0.01625f;
    const float h = (top - bottom - 0.13f) * 0.139285713f;
    const float rowStep = h + 0.01625f;
    // Column 0 is the rightmost one, and each higher column sits columnStep further left.
    const auto column = static_cast<float>(k / kRows), row = static_cast<float>(k % kRows);
    return {right - 0.065f - column * columnStep, top - 0.07f - row * rowStep, w * 0.125f, h * 0.5f};
}

CPaletteDialog::COneColorButton::COneColorButton(const PaneRect& place, const Rgba& colour, std::u16string_view name,
                                                 CCrayonCombine& crayon)
    : CPushButton(Page::Colouring, place, colour, {u"color1", u"color3", u"color5"}, 1, u"push_button", u"ghost"),
      colour_(colour), name_(name), crayon_(crayon)
{
}

void CPaletteDialog::COneColorButton::OnClick()
{
    // Set before the choice so a release over the picture drops this colour; AfterRelease clears
    // it after every release.
    PaintDrag = true;
    crayon_.Choose(colour_);
    // A child who cannot read hears what the colour is called.
    Say({name_});
}

CPaletteDialog::CPaletteDialog(const std::array<float, 4>& rect, const std::u16string& title, CCrayonCombine& crayon)
    : CGridDialog(rect, title)
{
    // Each button is owned by its unique_ptr in buttons_, which keeps its address fixed while the
    // dialog holds the raw pointer given to Add.
    buttons_.reserve(kPaletteSize);
    for (std::size_t k = 0; k < kPaletteSize; ++k) {
        auto button =
            std::make_unique<COneColorButton>(PaletteButtonPlace(SceneRect(), k), kPalette[k], kColourNames[k], crayon);
        Add(button.get());
        buttons_.push_back(std::move(button));
    }
}

} // namespace Zorva::GUI
