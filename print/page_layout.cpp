/*
 * Fits the picture at kPictureAspect, as large as possible, inside the page less a kPageMargin
 * border on each side, and centres it.
 */
#include "print/page_layout.h"

namespace Zorva::Print {

PageLayout LayoutPage(float pageWidth, float pageHeight)
{
    PageLayout l;
    l.pageWidth = pageWidth;
    l.pageHeight = pageHeight;
    const float areaWidth = pageWidth - 2 * kPageMargin;
    const float areaHeight = pageHeight - 2 * kPageMargin;
    // A page too small for its margins keeps a zero-sized picture at 0, 0.
    if (areaWidth <= 0 || areaHeight <= 0)
        return l;
    const float ratio = areaWidth / areaHeight;
    // Example: A4 gives a page of 1122.5 by 793.7. The ratio 1.546 is wider than the picture, so
    // the picture is 851.0 by 601.7, placed at x 135.8, y 96.
    if (ratio >= kPictureAspect) {
        // Wider than the picture: full height.
        l.height = areaHeight;
        l.width = (kPictureAspect / ratio) * areaWidth;
    } else {
        l.width = areaWidth;
        l.height = areaWidth / kPictureAspect;
    }
    l.x = (pageWidth - l.width) * 0.5f;
    l.y = (pageHeight - l.height) * 0.5f;
    return l;
}

PageLayout LayoutLandscapePaper(int paperWidth, int paperLength)
{
    return LayoutPage(static_cast<float>(paperLength) * kPixelsPerHundredthMm,
                      static_cast<float>(paperWidth) * kPixelsPerHundredthMm);
}

} // namespace Zorva::Print
