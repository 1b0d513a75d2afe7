// Pictures for the windows that cover the other displays: a PNG decoded with libpng into 32-bit
// pre-multiplied pixels, and scaled with linear interpolation to a display's size. Any thread.
#pragma once

#include "platform/hresult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zorva::Platform {

// Rows top down, each pixel 0xAARRGGBB with the colour pre-multiplied by alpha.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// The step of decoding that failed, in the order they run.
enum class PictureStep {
    None,
    Input,   // no bytes at all
    Format,  // the bytes are not a PNG
    Header,  // the PNG's header cannot be read
    Size,    // too large to hold
    Pixels,  // the image data is damaged or cut short
};

struct PictureResult {
    PictureStep failed = PictureStep::None;
    HRESULT code = S_OK;
    bool Ok() const { return failed == PictureStep::None; }
};

// Codes of the picture failures (with texts in the report's language, see error_text.cpp).
inline constexpr HRESULT kPictureFormatUnknown = MakeCode(0x88982F50u);
inline constexpr HRESULT kPictureDamaged = MakeCode(0x88982F60u);
inline constexpr HRESULT kPictureHeaderDamaged = MakeCode(0x88982F61u);

PictureResult DecodePng(const std::uint8_t* data, std::size_t size, Picture& out);

// The picture stretched over width x height, each pixel interpolated linearly between the four
// nearest source pixels. An empty source gives black.
Picture ScalePicture(const Picture& source, int width, int height);

} // namespace Zorva::Platform
