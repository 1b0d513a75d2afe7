/*
 * Reads a database XML file and spreads its elements over kernel state. Constructing a
 * CBookDatabaseReader over the payload hands each element to the handler for its tag: I18N picks
 * the language, Art recolours a stored picture, and common, chars and kernings build the shared
 * font metrics. The font handlers depend on order: chars and kernings scale by the inverse sizes
 * that common last stored, and kernings attach only to glyphs that chars has already added. All
 * font writes happen under g_fontMutex.
 */
#include "file/database.h"

#include "file/content_store.h"
#include "file/file_holder.h"
#include "file/profile.h"
#include "kernel/font_metrics.h"
#include "kernel/persistent_singleton.h"
#include "kernel/text.h"

#include <mutex>
#include <stdexcept>

namespace Zorva::File {
namespace {

// Only one font description is expected, but two database files may load at once.
std::mutex g_fontMutex;

// Null when there is no kernel singleton. Each font handler then returns without reading its
// element.
Kernel::CFontMetrics* FontMetrics()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    return kernel != nullptr ? kernel->fontMetrics.get() : nullptr;
}

float FloatOf(const XmlElement& element, const char16_t* name)
{
    return ParseFloat(element.Attribute(name));
}

std::uint16_t CodeOf(const XmlElement& element, const char16_t* name)
{
    // Only the low 16 bits are kept, so an id of 65537 becomes glyph 1.
    return static_cast<std::uint16_t>(ParseUnsignedLong(element.Attribute(name)) & 0xFFFFu);
}

} // namespace

CBookDatabaseReader::CBookDatabaseReader(const XmlInput& input)
    : CXMLManager(input, {
                             {u"I18N", HandleI18N},
                             {u"Art", HandleArt},
                             {u"common", HandleCommon},
                             {u"chars", HandleChars},
                             {u"kernings", HandleKernings},
                         })
{
}

// The reader is built only for what its handlers do while it reads. An oversized payload raises
// InvalidClass before any element is handled.
void ReadDatabaseFile(CFileHolderGeneric& file)
{
    CBookDatabaseReader reader(file.GetPayloadStream());
}

void HandleI18N(XmlElement& element)
{
    const std::u16string& lang = element.Attribute(u"lang");
    // Any other value, including an absent attribute, selects British.
    LanguageId.store(lang == u"pl" ? LangPolish : lang == u"ru" ? LangRussian : LangBritish);
}

void HandleArt(XmlElement& element)
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->contentStore)
        return;
    // Entries never move; the colours read before a damaged region stay.
    PictureEntry* picture = kernel->contentStore->FindPicture(element.Attribute(u"name"));
    if (picture == nullptr)
        return;
    std::vector<GUI::CColorIdxGeneric>& colours = picture->second.colours;
    ReadArtRegions(element, [&colours](const ArtColours::Region& r) {
        // Outside the table: no such region.
        if (r.index < colours.size())
            colours[r.index].Assign(r.r, r.g, r.b, 1.0f);
    });
}

void HandleCommon(XmlElement& element)
{
    Kernel::CFontMetrics* metrics = FontMetrics();
    if (metrics == nullptr)
        return;
    const float scaleH = FloatOf(element, u"scaleH");
    const float scaleW = FloatOf(element, u"scaleW");
    const float lineHeight = FloatOf(element, u"lineHeight");
    std::lock_guard lock(g_fontMutex);
    // The stored inverses turn pixel values into fractions of the page: a scaleW of 512 gives
    // 1/512.
    metrics->invScaleH = 1.0f / scaleH;
    metrics->invScaleW = 1.0f / scaleW;
    // The line height is kept as a fraction of scaleH: 32 with a scaleH of 256 gives 0.125.
    metrics->lineHeight = lineHeight * metrics->invScaleH;
}

void HandleChars(XmlElement& element)
{
    Kernel::CFontMetrics* metrics = FontMetrics();
    if (metrics == nullptr)
        return;
    std::lock_guard lock(g_fontMutex);
    // A hint only, and never more than the element can hold.
    const std::uint64_t count = ParseUnsigned64(element.Attribute(u"count"));
    // A count of 1000 over 3 children reserves 3.
    metrics->glyphs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, element.children.size())));
    // These are the inverses from the most recent common element, so common must come first for
    // the glyphs to scale correctly.
    const float w = metrics->invScaleW;
    const float h = metrics->invScaleH;
    for (const XmlElement& c : element.children) {
        const float xoffset = FloatOf(c, u"xoffset");
        const float yoffset = FloatOf(c, u"yoffset");
        const float x = FloatOf(c, u"x");
        const float y = FloatOf(c, u"y");
        const float width = FloatOf(c, u"width");
        const float height = FloatOf(c, u"height");
        const float xadvance = FloatOf(c, u"xadvance");
        const std::uint16_t id = CodeOf(c, u"id");
        Kernel::Glyph glyph;
        // The rectangle is stored as y, x, width, height, each a fraction of the page: x 128 with
        // a scaleW of 512 gives 0.25.
        glyph.rect[0] = y * h;
        glyph.rect[1] = x * w;
        glyph.rect[2] = width * w;
        glyph.rect[3] = height * h;
        glyph.offset[0] = yoffset * h;
        glyph.offset[1] = xoffset * w;
        glyph.advance = xadvance * w;
        // When an id repeats, the first glyph stays and later ones are dropped.
        metrics->glyphs.try_emplace(id, std::move(glyph));
    }
}

void HandleKernings(XmlElement& element)
{
    Kernel::CFontMetrics* metrics = FontMetrics();
    if (metrics == nullptr)
        return;
    std::lock_guard lock(g_fontMutex);
    for (const XmlElement& k : element.children) {
        const std::uint16_t first = CodeOf(k, u"first");
        const auto glyph = metrics->glyphs.find(first);
        // Scaled like advances: an amount of -2 with a scaleW of 512 gives -0.00390625.
        const float amount = FloatOf(k, u"amount") * metrics->invScaleW;
        const std::uint16_t second = CodeOf(k, u"second");
        // A pair for a glyph not read (yet) has nowhere to go.
        if (glyph != metrics->glyphs.end())
            glyph->second.kernings.try_emplace(second, amount);
    }
}

} // namespace Zorva::File
