// Where the picture goes on the printed page: a landscape page of the paper's size, a margin of
// one inch on every side, the picture at its fixed aspect ratio as large as fits, centred.
#pragma once

namespace Zorva::Print {

// Device-independent pixels (1/96 inch) per hundredth of a millimetre.
inline constexpr float kPixelsPerHundredthMm = 96.0f / 2540.0f;
// One inch.
inline constexpr float kPageMargin = 96.0f;
// Width to height of every picture of the book.
inline constexpr float kPictureAspect = 1.4142857f;

// All in device-independent pixels.
struct PageLayout {
    float pageWidth = 0, pageHeight = 0;
    float x = 0, y = 0, width = 0, height = 0;
};

// A page of width W and height H.
PageLayout LayoutPage(float pageWidth, float pageHeight);
// Paper in hundredths of a millimetre (portrait sizes), turned to landscape: the page's width is
// the paper's length.
PageLayout LayoutLandscapePaper(int paperWidth, int paperLength);

} // namespace Zorva::Print
