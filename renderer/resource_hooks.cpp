// The file layer hands texture, mesh and shader payloads to the renderer through its kind hooks.
#include "file/kind_hooks.h"
#include "renderer/resources.h"

namespace Zorva::Renderer {

// Connects the file layer's kind hooks to the renderer. Each hook takes a loaded file and passes
// its resource name and payload to the matching handler in resources.cpp: the texture and
// art-texture hooks pass the bytes as an rvalue vector, and the others pass pointer and size. The
// textureDevice hook reports the upload queue's generation, or 0 while the queue is not accepting.
void InstallKindHooks()
{
    File::KindHooks& hooks = File::GetKindHooks();
    hooks.texture = [](File::CFileHolderGeneric& file) {
        HandleTexturePayload(file.GetResourceName(), std::move(file.Payload()));
    };
    hooks.mesh = [](File::CFileHolderGeneric& file) {
        HandleMeshPayload(file.GetResourceName(), file.GetPayloadData(), file.GetPayloadSize());
    };
    hooks.vertexShader = [](File::CFileHolderGeneric& file) {
        HandleVertexShaderPayload(file.GetResourceName(), file.GetPayloadData(), file.GetPayloadSize());
    };
    hooks.pixelShader = [](File::CFileHolderGeneric& file) {
        HandlePixelShaderPayload(file.GetResourceName(), file.GetPayloadData(), file.GetPayloadSize());
    };
    hooks.createArtTexture = [](const std::u16string& name, std::vector<std::uint8_t>&& dds) {
        return CreateArtTexture(name, std::move(dds));
    };
    hooks.textureDevice = TextureDevice;
}

} // namespace Zorva::Renderer
