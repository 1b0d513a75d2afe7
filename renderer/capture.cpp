/*
 * ColorTarget owns one sRGB RGBA8 texture and a framebuffer over it. Begin redirects drawing into
 * it, and Restore returns to whatever was bound before. SaveTextureToBitmapFile reads the texture
 * back as RGBA bytes and writes them to a bitmap file, removing the file when there is no texture
 * or the read fails.
 */
#include "renderer/capture.h"

#include "kernel/exceptions.h"
#include "kernel/strings.h"
#include "platform/bitmap_file.h"
#include "platform/raw_file.h"
#include "renderer/gl.h"

#include <cerrno>
#include <vector>

namespace Zorva::Renderer {

void ColorTarget::Create(std::uint32_t width, std::uint32_t height)
{
    // Releasing first means a second Create frees the old texture and framebuffer instead of
    // leaking them.
    Release();
    // Clears any pending GL error so that the check below sees only errors from creating this
    // texture.
    glGetError();
    glCreateTextures(GL_TEXTURE_2D, 1, &texture_);
    if (texture_ != 0)
        glTextureStorage2D(texture_, 1, GL_SRGB8_ALPHA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // The handles are released before throwing, so a failed Create leaves the target empty.
    if (texture_ == 0 || glGetError() != GL_NO_ERROR) {
        Release();
        throw Exception::Driver3DFailed(E_FAIL, u"Color Texture");
    }
    glCreateFramebuffers(1, &framebuffer_);
    if (framebuffer_ != 0) {
        glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, texture_, 0);
        glNamedFramebufferDrawBuffer(framebuffer_, GL_COLOR_ATTACHMENT0);
    }
    if (framebuffer_ == 0 || glCheckNamedFramebufferStatus(framebuffer_, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        throw Exception::Driver3DFailed(E_FAIL, u"Color RTV");
    }
    // The size is stored only once both objects are complete, so Width and Height stay zero after
    // a failure.
    width_ = width;
    height_ = height;
}

void ColorTarget::Release()
{
    if (framebuffer_ != 0)
        glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0)
        glDeleteTextures(1, &texture_);
    // Zeroing the handles and the size makes a repeated Release, such as the destructor's, do
    // nothing.
    framebuffer_ = texture_ = 0;
    width_ = height_ = 0;
}

void ColorTarget::Begin()
{
    // Saves the draw framebuffer and viewport for Restore. Begin and Restore must come in pairs,
    // since a nested Begin would overwrite the saved values.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer_);
    glGetIntegerv(GL_VIEWPORT, savedViewport_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    const float clear[4] = {0, 0, 0, 0};
    // Every channel is cleared to zero, so texels the draw does not cover read back as black with
    // zero alpha.
    glClearNamedFramebufferfv(framebuffer_, GL_COLOR, 0, clear);
}

void ColorTarget::Restore()
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
    glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
}

HRESULT SaveTextureToBitmapFile(const ColorTarget& target, const std::u16string& path)
{
    const std::string file = WideToUtf8(path);
    // With no texture, any file at the path is removed and the result is E_INVALIDARG.
    if (target.Texture() == 0) {
        Platform::RemoveFile(file);
        return E_INVALIDARG;
    }
    // The stored bytes are already sRGB-encoded; reading them back does not convert them. Row 0
    // is the picture's top, as the scene draws it.
    const std::size_t pitch = static_cast<std::size_t>(target.Width()) * 4;
    // Example: a 1000 by 800 target has a pitch of 4000 bytes and needs a 3,200,000-byte buffer.
    // Each row is a multiple of four bytes, so pack alignment 4 leaves no row padding.
    std::vector<std::uint8_t> pixels(pitch * target.Height());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Clears stale errors so that the check after the read-back reflects only that call.
    glGetError();
    // Passing the buffer size lets GL report an error instead of writing past the vector.
    glGetTextureImage(target.Texture(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                      pixels.data());
    if (glGetError() != GL_NO_ERROR) {
        Platform::RemoveFile(file);
        return E_FAIL;
    }
    return FoldSystemError(Platform::WriteBitmapFile(file, target.Width(), target.Height(), pixels.data(), pitch));
}

} // namespace Zorva::Renderer
