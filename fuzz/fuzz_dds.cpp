// The DDS reader on arbitrary files: a texture whose every image lies inside its bytes, or a
// failure code, never a memory fault.
#include "renderer/dds.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Zorva::Renderer::TextureData texture;
    if (Zorva::Failed(Zorva::Renderer::ReadDds(data, size, texture)))
        return 0;
    if (texture.images.empty() || texture.width == 0 || texture.height == 0 || texture.levels == 0)
        std::abort();
    for (const Zorva::Renderer::TextureImage& image : texture.images)
        if (image.offset > texture.bytes.size() || image.size > texture.bytes.size() - image.offset || image.size == 0)
            std::abort();
    return 0;
}
