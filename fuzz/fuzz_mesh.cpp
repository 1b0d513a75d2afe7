// The mesh payload on arbitrary bytes: indices and vertices that lie inside the payload, or the
// "Mesh Ind" failure.
#include "kernel/exceptions.h"
#include "renderer/resources.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Zorva::GetReportHooks().showReport = nullptr;
    Zorva::CQuietFailures quiet;
    try {
        const Zorva::Renderer::MeshPayload mesh = Zorva::Renderer::ReadMeshPayload(data, size);
        const std::size_t indexSize = mesh.indexFormat == Zorva::Renderer::kIndex16 ? 2 : 4;
        if (mesh.indexBytes != static_cast<std::size_t>(mesh.indexCount) * indexSize ||
            8 + mesh.indexBytes + mesh.vertexBytes != size)
            std::abort();
    } catch (const Zorva::Exception::Driver3DFailed&) {
    }
    return 0;
}
