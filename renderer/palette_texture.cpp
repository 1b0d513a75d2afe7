/*
 * Creates a one-level 1D RGBA8 texture of kWidth texels for the palette and rewrites all of it
 * from CPU memory on each Upload; the constructor throws when GL reports a failure.
 */
#include "renderer/palette_texture.h"

#include "kernel/exceptions.h"
#include "renderer/gl.h"

namespace Zorva::Renderer {

PaletteTexture::PaletteTexture()
{
    // Clears earlier errors so the check at the end reflects only this setup.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint id = 0;
    glCreateTextures(GL_TEXTURE_1D, 1, &id);
    if (id == 0)
        throw Exception::Driver3DFailed(E_FAIL, u"Color Texture");
    // texture_ takes the name before storage is allocated, so the throw below still leaves the
    // name with texture_.
    texture_ = std::make_shared<GpuTexture>(id, GL_TEXTURE_1D, static_cast<std::uint32_t>(kWidth), 1);
    glTextureStorage1D(id, 1, GL_RGBA8, static_cast<GLsizei>(kWidth));
    // Read with texelFetch: one level, nearest, so the texture is complete under any sampler.
    glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(id, GL_TEXTURE_MAX_LEVEL, 0);
    if (glGetError() != GL_NO_ERROR)
        throw Exception::Driver3DFailed(E_FAIL, u"Color SRV");
}

void PaletteTexture::Upload(const std::uint32_t* texels)
{
    // Reads exactly kWidth values from texels, so the buffer must hold at least 4096.
    glTextureSubImage1D(texture_->id, 0, 0, static_cast<GLsizei>(kWidth), GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

} // namespace Zorva::Renderer
