// The canvas: a picture is a fixed region map (each texel names its region) and one colour per
// region. A region's colour fades to a new one in 0.75 s; every frame the palette map writes all
// region colours into a 4096-texel texture that the picture's shaders read, so a colour change
// costs one table entry and no image work. The picture pane turns a press (or a colour dragged
// from the palette and let go over it) into a colour change of the region under the pointer.
// Render thread only.
#pragma once

#include "file/art_record.h"
#include "gui/pane.h"
#include "kernel/events.h"
#include "renderer/palette_texture.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zorva::GUI {

// The colour chosen in the palette; palette entry 0 when the crayon is built. Render thread only.
extern Rgba SelectedColour;
// Set when a colour button is pressed, so a release over the picture drops the colour there;
// cleared after every release and by every toolbox button. Render thread only.
extern bool PaintDrag;

inline constexpr Rgba kOpaqueWhite{1, 1, 1, 1};
inline constexpr Rgba kOpaqueBlack{0, 0, 0, 1};

// A region's colour: the target (the inherited four floats), a 0.75 s fade and the colour the
// fade starts from. What the region shows is start + t x (target - start).
class CColorIdx : public CColorIdxGeneric, public Kernel::CTimeLerp {
public:
    static constexpr double kFadeSeconds = 0.75;

    CColorIdx();
    // Immediate: target and start colour both, whatever the fade is doing.
    void Assign(float red, float green, float blue, float alpha) override;
    // Fades from what the region shows now to the colour.
    void SetColour(const Rgba& colour);
    // What the region shows now; ends a fade whose time has run out.
    Rgba Shown();
    Rgba Target() const { return {r, g, b, a}; }

private:
    Rgba start_{1, 1, 1, 1};
};

// The colours of one picture as the screen shows them, and the 1-D texture (4096 texels, RGBA8)
// they are written into in every off-screen pass. Its texture is registered under ":" + name.
class CPaletteMap : public Renderer::CZorva {
public:
    static constexpr std::size_t kEntries = File::kRegionCount;

    explicit CPaletteMap(const std::u16string& name);
    ~CPaletteMap() override;
    CPaletteMap(const CPaletteMap&) = delete;
    CPaletteMap& operator=(const CPaletteMap&) = delete;

    // In the off-screen pass: entry 0 takes the outline colour (cycling on screen, black on the
    // print page), then every entry is uploaded.
    void Render() override;
    bool IsOffscreen() override { return true; }

    CColorIdx& operator[](std::size_t region) { return entries_[region]; }
    const std::u16string& Key() const { return key_; }
    // The picture whose colours were loaded last (null before any).
    File::PictureEntry* Owner() const { return owner_; }

    // Entries 1 to 4095 get the picture's colours at once; entry 0 is left alone.
    void LoadColours(File::PictureEntry& picture);
    // The texels of the last upload (for checks).
    const std::array<std::uint32_t, kEntries>& Texels() const { return texels_; }
    // Counts, for the frame statistics, the frames until the region's colour reaches the screen.
    void WatchPress(std::size_t region);

private:
    struct PressWatch {
        bool active = false;
        std::size_t region = 0;
        std::uint32_t texel = 0;
        std::uint64_t frames = 0; // frames presented before the press
    };
    PressWatch watch_;
    std::vector<CColorIdx> entries_;
    std::u16string key_;
    Renderer::PaletteTexture texture_;
    File::PictureEntry* owner_ = nullptr;
    std::array<std::uint32_t, kEntries> texels_{};
};

// The first map's colours go into the picture they were loaded from (a fade still running counts
// as its end colour); then both maps are loaded from the current picture.
void CommitColours(CPaletteMap& first, CPaletteMap& second, File::PictureEntry* current);
// Every colourable region of the map fades to opaque white; region 0 is left alone.
void ClearColours(CPaletteMap& map);

// The texel written for a colour: bytes R, G, B, 255 from the least significant, each channel
// x 255 truncated.
std::uint32_t PaletteTexel(const Rgba& colour);

// The name under which a palette map registers its texture: ":" + name, or the name itself when
// it begins with ":".
std::u16string PaletteKey(const std::u16string& name);

// How a pointer position maps into a picture pane: down = (y + by) x ay, across = (x + bx) x ax,
// both 0 at the top edge and at the screen-left (x1) edge and 1 at the opposite edges.
struct CanvasMapping {
    float ax = 0, ay = 0, bx = 0, by = 0;
    // From the pane's rectangle (x0, y0, x1, y1) in scene units.
    static CanvasMapping Of(const std::array<float, 4>& rect);
};

// The region (0 to 4095) at a pointer position over a region map held as a DDS image (height at
// byte 12, width at byte 16, 16-bit texels from byte 148, region = texel >> 4). A position off the
// map or past the end of a short image reads as region 0, the outline.
std::uint32_t RegionAt(const std::vector<std::uint8_t>& dds, const CanvasMapping& mapping, float x, float y);
// Every colourable region (1 to 4095) that a region map held as such a DDS image has, ascending;
// the texels past the end of a short image count for none.
std::vector<std::uint32_t> RegionsIn(const std::vector<std::uint8_t>& dds);

// What a finished picture earns: the cheer, then one of the praises, drawn at random.
inline constexpr std::u16string_view kCheer = u"cheer";
extern const std::vector<std::u16string> kPraises;

// The colouring page's picture pane: a press colours the region under the pointer with the
// selected colour; a colour dragged from the palette and let go over it does the same. When that
// gives the last white region of the picture its colour, the child is praised, at most once per
// visit of the page.
class CCanvas : public CTex2Pane {
public:
    // `rect`: the pane's rectangle in scene units; `colours`: the map its picture reads.
    CCanvas(const std::array<float, 4>& rect, CPaletteMap& colours);
    // On the colouring page the outlines' colours keep cycling while the child thinks: the picture
    // is then drawn again by itself.
    void Render() override;
    void OnClick() override;
    void OnReleaseOver() override;
    // The region under the pointer in the current picture.
    std::uint32_t RegionAt() const;

private:
    void Colour();
    void PraiseWhenFinished();

    CanvasMapping mapping_;
    CPaletteMap& colours_;
    // The visit of the page (its page switch count) that was praised, and the one whose picture's
    // regions are listed: the picture does not change while the page shows.
    std::optional<std::uint64_t> praisedIn_;
    std::optional<std::uint64_t> regionsFor_;
    std::vector<std::uint32_t> regions_;
};

} // namespace Zorva::GUI

static_assert(Zorva::GUI::CPaletteMap::kEntries == Zorva::Renderer::PaletteTexture::kWidth);
