/*
 * Turns pointer presses on the colouring page's picture into region colours and keeps the palette
 * texture that the picture pane reads. A picture's region map is DDS data made of 16-bit texels
 * whose top 12 bits name a region, and RegionAt maps the pointer position through CanvasMapping to
 * one of those texels. Each region's colour is a CColorIdx that fades from what it last showed to
 * its new target. CPaletteMap holds these colours, uploads them as a texture on every offscreen
 * pass, and remembers the picture they came from so that CommitColours can write them back.
 * CCanvas colours the region under the pointer, reports the change, and praises at most once per
 * page visit when no region is left white.
 */
#include "book/canvas.h"

#include "book/book.h"

#include "file/current_art.h"
#include "gui/page.h"
#include "gui/pointer.h"
#include "gui/sound.h"
#include "kernel/persistent_singleton.h"
#include "renderer/render_thread.h"
#include "renderer/scene.h"

#include <algorithm>
#include <cmath>


namespace Zorva::GUI {

Rgba SelectedColour{1, 0.400863647f, 0.400863647f, 1};
bool PaintDrag = false;

namespace {

// Byte offsets into the DDS data: the little-endian height and width fields, and the first of the
// 2-byte texels.
constexpr std::size_t kHeightAt = 12, kWidthAt = 16, kPixelsAt = 148;

std::uint32_t ReadU32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Little-endian. Both callers first check that the data holds at least kPixelsAt bytes, which
    // keeps offsets 12 and 16 in range.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Where the fraction lands among `count` texels; the pointer may sit a hair outside the pane's
// rectangle after rounding, so the fraction is held to 0..1 first.
std::uint64_t Texel(float fraction, std::uint32_t count)
{
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    // Truncates toward the lower texel. For example, with count 1024, a fraction of 0.5 gives 511
    // and a fraction of 1 gives 1023. The count must not be 0; RegionAt rules that out before
    // calling.
    return static_cast<std::uint64_t>(f * static_cast<float>(count - 1));
}

} // namespace

CColorIdx::CColorIdx() : CColorIdxGeneric(1, 1, 1, 1), CTimeLerp(kFadeSeconds, 0.0, 1.0) {}

void CColorIdx::Assign(float red, float green, float blue, float alpha)
{
    CColorIdxGeneric::Assign(red, green, blue, alpha);
    // Start and target are equal after this call, so Shown returns the new colour straight away,
    // whatever point the fade timer has reached.
    start_ = {red, green, blue, alpha};
}

Rgba CColorIdx::Shown()
{
    // Each channel is interpolated linearly. For example, a fade from 1 to 0 shows 0.75 when t is
    // 0.25.
    const float t = Value();
    return {start_[0] + t * (r - start_[0]), start_[1] + t * (g - start_[1]), start_[2] + t * (b - start_[2]),
            start_[3] + t * (a - start_[3])};
}

void CColorIdx::SetColour(const Rgba& colour)
{
    // The shown colour must be read before the target changes. That way an interrupted fade
    // continues from what is on screen instead of jumping.
    start_ = Shown();
    CColorIdxGeneric::Assign(colour[0], colour[1], colour[2], colour[3]);
    Begin();
}

std::uint32_t PaletteTexel(const Rgba& c)
{
    auto byte = [](float channel) { return static_cast<std::uint32_t>(static_cast<int>(channel * 255.0f)) & 0xFFu; };
    // The alpha byte is always 0xFF, and red goes in the low byte. For example, 0.4008636 x 255 =
    // 102.2, which becomes 0x66.
    return byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16 | 0xFF000000u;
}

std::u16string PaletteKey(const std::u16string& name)
{
    // For example, "fill" becomes ":fill", while ":fill" is kept as it is.
    return !name.empty() && name[0] == u':' ? name : u":" + name;
}

CPaletteMap::CPaletteMap(const std::u16string& name) : entries_(kEntries), key_(PaletteKey(name))
{
    // Entry 0 holds the outlines; the picture's colours fill entries from 1 onwards.
    entries_[0].Assign(0, 0, 0, 1);
    // A page set built again (after a settings change) replaces the earlier map's texture.
    auto& textures = Kernel::SceneRoot()->textures;
    std::lock_guard lock(textures.Mutex());
    textures.Map()[key_] = texture_.Texture();
}

CPaletteMap::~CPaletteMap()
{
    if (Kernel::CDirect3DSingleton* root = Kernel::SceneRoot(); root != nullptr) {
        std::lock_guard lock(root->textures.Mutex());
        auto& map = root->textures.Map();
        // An entry is erased only while it still names this map's texture. A map built later under
        // the same key keeps its registration when the earlier map is destroyed.
        if (const auto it = map.find(key_); it != map.end() && it->second == texture_.Texture())
            map.erase(it);
    }
}

void CPaletteMap::LoadColours(File::PictureEntry& picture)
{
    const auto& colours = picture.second.colours;
    // Entries past the picture's colour count keep their earlier values. Assign sets them without
    // a fade, and owner_ records where CommitColours should write.
    const std::size_t count = std::min(colours.size(), kEntries);
    for (std::size_t i = 1; i < count; ++i)
        entries_[i].Assign(colours[i].r, colours[i].g, colours[i].b, colours[i].a);
    owner_ = &picture;
}

void CPaletteMap::Render()
{
    if (Renderer::RenderPass != Renderer::kPassOffscreen)
        return;
    // The outlines cycle slowly through colours on screen, and are black for the printed snapshot.
    if (CurrentPage.load() != Page::Printing) {
        const double s = FrameTime;
        // Each channel maps sin into 0..1, with periods of about 3.1, 5.0 and 25.1 seconds. At s =
        // 0 all three channels are 0.5.
        entries_[0].Assign(static_cast<float>((std::sin(2.0 * s) + 1) / 2), static_cast<float>((std::sin(1.25 * s) + 1) / 2),
                           static_cast<float>((std::sin(0.25 * s) + 1) / 2), 1);
    } else {
        entries_[0].Assign(0, 0, 0, 1);
    }
    for (std::size_t i = 0; i < kEntries; ++i)
        texels_[i] = PaletteTexel(entries_[i].Shown());
    texture_.Upload(texels_.data());
    if (watch_.active && texels_[watch_.region] != watch_.texel) {
        watch_.active = false;
        Renderer::FrameStatistics& statistics = Renderer::Statistics();
        // This counts the frames from the press to the first changed texel, including both ends.
        // For example, a press on frame 100 that shows on frame 102 counts as 3.
        const std::uint64_t frames = statistics.frames.load() - watch_.frames + 1;
        statistics.presses.fetch_add(1);
        statistics.pressFrames.fetch_add(frames);
        if (frames > statistics.pressFramesMost.load())
            statistics.pressFramesMost.store(frames);
    }
}

void CPaletteMap::WatchPress(std::size_t region)
{
    // This records the region's texel as it looks before the new colour starts fading in, together
    // with the frame counter at the time of the press.
    watch_ = {true, region, texels_[region], Renderer::Statistics().frames.load()};
}

void CommitColours(CPaletteMap& first, CPaletteMap& second, File::PictureEntry* current)
{
    // Into the picture the colours belong to: that is the current one, except in the moment a
    // wipe on the selection page has made another picture current.
    if (File::PictureEntry* owner = first.Owner(); owner != nullptr) {
        auto& colours = owner->second.colours;
        for (std::size_t i = 1; i < colours.size() && i < CPaletteMap::kEntries; ++i) {
            // The target is used rather than the shown colour, so a fade still in progress is
            // saved as its end colour.
            const Rgba c = first[i].Target();
            colours[i].Assign(c[0], c[1], c[2], c[3]);
        }
    }
    // With no current picture, both maps keep their colours and their owner.
    if (current != nullptr) {
        first.LoadColours(*current);
        second.LoadColours(*current);
    }
}

void ClearColours(CPaletteMap& map)
{
    // Entry 0, the outline, is left as it is. Each region fades from its shown colour, and the
    // change is reported so that it gets saved.
    for (std::size_t i = 1; i < CPaletteMap::kEntries; ++i)
        map[i].SetColour(kOpaqueWhite);
    Book::ColoursChanged();
}

CanvasMapping CanvasMapping::Of(const std::array<float, 4>& rect)
{
    const float left = rect[0], bottom = rect[1], right = rect[2], top = rect[3];
    // This yields down = (top - y) / (top - bottom) and across = (right - x) / (right - left). For
    // example, with the rectangle -0.5..0.5 and the pointer at (0.25, 0.25), both come out as
    // 0.25. Across is therefore measured from the right edge.
    return {-1.0f / (right - left), -1.0f / (top - bottom), -right, -top};
}

std::uint32_t RegionAt(const std::vector<std::uint8_t>& dds, const CanvasMapping& m, float x, float y)
{
    if (dds.size() < kPixelsAt)
        return 0;
    const std::uint32_t height = ReadU32(dds, kHeightAt), width = ReadU32(dds, kWidthAt);
    if (width == 0 || height == 0)
        return 0;
    const float down = (y + m.by) * m.ay;
    const float across = (x + m.bx) * m.ax;
    const std::uint64_t index = Texel(down, height) * width + Texel(across, width);
    const std::uint64_t at = kPixelsAt + 2 * index;
    if (at + 2 > dds.size())
        return 0;
    // The low 4 bits are dropped. For example, bytes 0x35 and 0x01 give 0x0135 >> 4 = 19. A result
    // of 0 means no region.
    return (static_cast<std::uint32_t>(dds[at]) | static_cast<std::uint32_t>(dds[at + 1]) << 8) >> 4;
}

std::vector<std::uint32_t> RegionsIn(const std::vector<std::uint8_t>& dds)
{
    std::vector<std::uint32_t> regions;
    if (dds.size() < kPixelsAt)
        return regions;
    // Computed in 64 bits, and then bounded by the data's size so that a header claiming too many
    // texels does not read past the end.
    const std::uint64_t texels = static_cast<std::uint64_t>(ReadU32(dds, kHeightAt)) * ReadU32(dds, kWidthAt);
    const std::uint64_t end = std::min<std::uint64_t>(dds.size(), kPixelsAt + 2 * texels);
    std::vector<std::uint8_t> seen(CPaletteMap::kEntries, 0);
    for (std::uint64_t at = kPixelsAt; at + 2 <= end; at += 2)
        seen[(static_cast<std::uint32_t>(dds[at]) | static_cast<std::uint32_t>(dds[at + 1]) << 8) >> 4] = 1;
    // Region 0 is left out; the list comes out in ascending order.
    for (std::uint32_t region = 1; region < seen.size(); ++region)
        if (seen[region] != 0)
            regions.push_back(region);
    return regions;
}

const std::vector<std::u16string> kPraises = {u"praise_1", u"praise_2", u"praise_3"};

namespace {

const std::vector<std::uint8_t>* CurrentPixels()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->currentArt || kernel->currentArt->current == nullptr)
        return nullptr;
    return &kernel->currentArt->current->second.pixels;
}

} // namespace

CCanvas::CCanvas(const std::array<float, 4>& rect, CPaletteMap& colours)
    : CTex2Pane(Page::Colouring, {u"paint1", u"paint2"}, colours.Key(), rect), mapping_(CanvasMapping::Of(rect)),
      colours_(colours)
{
}

void CCanvas::Render()
{
    // While the colouring page shows, the pane asks for a redraw of itself alone on each frame,
    // because the outline colour changes every frame.
    if (CurrentPage.load() == Page::Colouring)
        Renderer::RedrawAlone(*this);
    CTex2Pane::Render();
}

std::uint32_t CCanvas::RegionAt() const
{
    const std::vector<std::uint8_t>* pixels = CurrentPixels();
    return pixels != nullptr ? GUI::RegionAt(*pixels, mapping_, Pointer().x, Pointer().y) : 0;
}

void CCanvas::Colour()
{
    const std::uint32_t region = RegionAt();
    if (region == 0)
        return;
    // This has to be read before SetColour changes the target.
    const bool wasWhite = colours_[region].Target() == kOpaqueWhite;
    // A press is timed only when the target actually changes; clicking again with the same colour
    // would produce no visible change to wait for.
    if (colours_[region].Target() != SelectedColour)
        colours_.WatchPress(region);
    colours_[region].SetColour(SelectedColour);
    Book::ColoursChanged();
    // Only a white region that turns non-white can complete the picture, so only that case checks
    // for praise.
    if (wasWhite && SelectedColour != kOpaqueWhite)
        PraiseWhenFinished();
}

void CCanvas::PraiseWhenFinished()
{
    // Page switches mark the visits. The praise and the cached region list each belong to a single
    // visit, and the list is rebuilt on the first check of a new visit.
    const std::uint64_t visit = Book::PageSwitches();
    if (praisedIn_ == visit)
        return;
    if (regionsFor_ != visit) {
        const std::vector<std::uint8_t>* pixels = CurrentPixels();
        regions_ = pixels != nullptr ? RegionsIn(*pixels) : std::vector<std::uint32_t>{};
        regionsFor_ = visit;
    }
    for (const std::uint32_t region : regions_)
        if (colours_[region].Target() == kOpaqueWhite)
            return;
    praisedIn_ = visit;
    Say({std::u16string(kCheer), PickRandom(kPraises)});
}

void CCanvas::OnClick()
{
    Colour();
}

void CCanvas::OnReleaseOver()
{
    // Colouring on release happens only while a paint drag is on. The jingle is played before the
    // region is coloured.
    if (!PaintDrag)
        return;
    PlayRandomJingle(sounds_);
    Colour();
}

} // namespace Zorva::GUI
