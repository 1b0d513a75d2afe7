// One PDF page with a picture on it, drawn with cairo: what goes to the printer. Any thread.
#pragma once

#include "platform/bitmap_file.h"
#include "platform/hresult.h"

#include <cstdint>
#include <vector>

namespace Zorva::Platform {

// Sizes and places in device-independent pixels (1/96 inch).
struct PageRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// A white page of pageWidth x pageHeight with the picture stretched into `at` (smooth scaling).
// S_OK with the document in `pdf`, or E_INVALIDARG for an empty picture or page, E_FAIL when
// cairo fails.
HRESULT RenderPicturePage(const Bitmap& picture, double pageWidth, double pageHeight, const PageRect& at,
                          std::vector<std::uint8_t>& pdf);

} // namespace Zorva::Platform
