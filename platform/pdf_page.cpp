/*
 * Turns an RGB picture into a one-page PDF held in memory. ImageOf copies the pixels into a cairo
 * image surface. RenderPicturePage then paints that image onto a white PDF page, scaled and
 * clipped into the target rectangle, and cairo streams the document's bytes through AppendTo into
 * the caller's vector. Sizes arrive in 96-per-inch pixels and become points through the page size
 * and one scale on the context.
 */
#include "platform/pdf_page.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstring>
#include <memory>

namespace Zorva::Platform {
namespace {

// PDF counts in points (1/72 inch).
constexpr double kPointsPerPixel = 72.0 / 96.0;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Stream callback of the PDF surface: closure is the output vector, and each piece cairo emits is
// appended in order. It never reports an error.
cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The picture as a cairo image (32 bits a pixel, the top byte unused).
Surface ImageOf(const Bitmap& picture)
{
    Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(picture.width),
                                             static_cast<int>(picture.height)));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(image.get());
    unsigned char* pixels = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* from = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<size_t>(y) * static_cast<size_t>(stride));
        // Each RGB triple becomes one word with red in bits 16..23, green in 8..15 and blue in
        // 0..7; bytes 0x12, 0x34, 0x56 give 0xFF123456.
        for (std::uint32_t x = 0; x < picture.width; ++x, from += 3)
            row[x] = 0xFF000000u | static_cast<std::uint32_t>(from[0]) << 16 | static_cast<std::uint32_t>(from[1]) << 8 |
                     from[2];
    }
    // Flushing before and marking dirty after the direct writes makes cairo take up the new
    // pixels.
    cairo_surface_mark_dirty(image.get());
    return image;
}

} // namespace

HRESULT RenderPicturePage(const Bitmap& picture, double pageWidth, double pageHeight, const PageRect& at,
                          std::vector<std::uint8_t>& pdf)
{
    pdf.clear();
    // The rgb buffer must be exactly width*height*3 bytes; 1920 by 1080 needs 6220800.
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3 || pageWidth <= 0 ||
        pageHeight <= 0 || at.width <= 0 || at.height <= 0)
        return E_INVALIDARG;
    const Surface image = ImageOf(picture);
    if (!image)
        return E_FAIL;
    // The page size is given in points, so an 816 x 1056 pixel page becomes 612 x 792 points.
    Surface page(cairo_pdf_surface_create_for_stream(AppendTo, &pdf, pageWidth * kPointsPerPixel,
                                                     pageHeight * kPointsPerPixel));
    {
        const Context cr(cairo_create(page.get()));
        // After this scale every later coordinate, `at` included, is in pixels. The white paint
        // covers the whole page because it comes before the translate and the clip.
        cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        cairo_translate(cr.get(), at.x, at.y);
        cairo_rectangle(cr.get(), 0, 0, at.width, at.height);
        cairo_clip(cr.get());
        // Maps picture pixels onto the rectangle: a 400-wide picture drawn into a 200-wide
        // rectangle is scaled by 0.5.
        cairo_scale(cr.get(), at.width / picture.width, at.height / picture.height);
        cairo_set_source_surface(cr.get(), image.get(), 0, 0);
        // Smooth scaling; the edge pixels repeat outward, so the picture's border is not faded.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
        cairo_paint(cr.get());
        cairo_show_page(cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return E_FAIL;
    }
    // The context is destroyed at the end of the block above. Finishing the surface makes cairo
    // write the rest of the document through AppendTo, so `pdf` is complete only after this call.
    cairo_surface_finish(page.get());
    if (cairo_surface_status(page.get()) != CAIRO_STATUS_SUCCESS || pdf.empty()) {
        pdf.clear();
        return E_FAIL;
    }
    return S_OK;
}

} // namespace Zorva::Platform
