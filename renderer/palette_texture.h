// The palette texture: a one-row RGBA8 texture of 4096 texels that maps region numbers to
// colours for the picture shaders, rewritten whole from the CPU. Render thread only.
#pragma once

#include "renderer/resources.h"

#include <cstddef>
#include <cstdint>

namespace Zorva::Renderer {

class PaletteTexture {
public:
    static constexpr std::size_t kWidth = 4096;

    // Throws Driver3DFailed "Color Texture" or "Color SRV".
    PaletteTexture();
    // Writes all texels: bytes R, G, B, A from the least significant.
    void Upload(const std::uint32_t* texels);
    const TextureRef& Texture() const { return texture_; }

private:
    TextureRef texture_;
};

} // namespace Zorva::Renderer
