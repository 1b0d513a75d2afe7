// Off-screen colour targets: a texture of its own size that the scene can draw into, then save to
// a 24-bit bitmap file. Render thread only.
#pragma once

#include "platform/hresult.h"

#include <cstdint>
#include <string>

namespace Zorva::Renderer {

// An sRGB colour texture with a framebuffer over it; empty until Create.
class ColorTarget {
public:
    ColorTarget() = default;
    ~ColorTarget() { Release(); }
    ColorTarget(const ColorTarget&) = delete;
    ColorTarget& operator=(const ColorTarget&) = delete;

    // Replaces any earlier texture. Throws Driver3DFailed "Color Texture" or "Color RTV".
    void Create(std::uint32_t width, std::uint32_t height);
    void Release();

    // Makes the target the only one drawn into (no depth buffer), with its viewport, cleared to
    // transparent black. The framebuffer and viewport that were bound before come back with
    // Restore.
    void Begin();
    void Restore();

    std::uint32_t Texture() const { return texture_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }

private:
    std::uint32_t texture_ = 0, framebuffer_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    int savedFramebuffer_ = 0;
    int savedViewport_[4] = {};
};

// Reads the target back and writes it as a 24-bit bitmap (alpha dropped, 72 dpi). On failure the
// file does not exist afterwards; the result is the failure folded from errno.
HRESULT SaveTextureToBitmapFile(const ColorTarget& target, const std::u16string& path);

} // namespace Zorva::Renderer
