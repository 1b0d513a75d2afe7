/*
 * Turns texture, mesh and shader payloads into OpenGL objects in two steps. The handlers make no
 * GL calls: they return early unless the upload queue is accepting, parse or check the payload,
 * and push a job that holds the data. The render thread drains the queue with the scene root, and
 * each job makes the GL object and inserts it under its name unless that name is already present.
 * Each job carries the queue's generation from when it was pushed, and NewDevice advances the
 * generation and clears the queue, so jobs from before a device rebuild are skipped.
 */
#include "renderer/resources.h"

#include "kernel/exceptions.h"
#include "renderer/dds.h"
#include "renderer/gl.h"
#include "renderer/scene.h"
#include "platform/debug_output.h"

#include <array>

namespace Zorva::Renderer {
namespace {

// Named vertex layouts: attributes as (semantic, component count) plus the stride in bytes, which
// equals four bytes per component, e.g. tex: (3+3+2)×4 = 32. The function-local static is built
// once, so pointers into it stay valid for the program's life.
const std::array<VertexFormat, 4>& Formats()
{
    static const std::array<VertexFormat, 4> formats = {
        VertexFormat{u"font", {{"POSITION", 4}, {"COLOR", 4}}, 32},
        VertexFormat{u"image", {{"POSITION", 3}, {"TEXCOORD", 2}}, 20},
        VertexFormat{u"plain", {{"POSITION", 3}, {"NORMAL", 3}}, 24},
        VertexFormat{u"tex", {{"POSITION", 3}, {"NORMAL", 3}, {"TEXCOORD", 2}}, 32},
    };
    return formats;
}

// Widens each byte to one UTF-16 unit. The cast through unsigned char keeps bytes of 0x80 and
// above from sign-extending. Reading stops at the first NUL.
std::u16string Ascii(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p != '\0'; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    return out;
}

// Any value outside the enum falls back to GL_TEXTURE_2D.
GLenum TargetOf(TextureKind kind)
{
    switch (kind) {
    case TextureKind::Tex1D: return GL_TEXTURE_1D;
    case TextureKind::Tex1DArray: return GL_TEXTURE_1D_ARRAY;
    case TextureKind::Tex2D: return GL_TEXTURE_2D;
    case TextureKind::Tex2DArray: return GL_TEXTURE_2D_ARRAY;
    case TextureKind::Cube: return GL_TEXTURE_CUBE_MAP;
    case TextureKind::CubeArray: return GL_TEXTURE_CUBE_MAP_ARRAY;
    case TextureKind::Tex3D: return GL_TEXTURE_3D;
    }
    return GL_TEXTURE_2D;
}

TextureRef CreateTexture(const TextureData& d, const std::u16string& name)
{
    // Clears stale error flags so that the check after creation sees only errors raised by this
    // texture; without it, an earlier unrelated error would fail this texture.
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLenum target = TargetOf(d.kind);
    GLuint id = 0;
    glCreateTextures(target, 1, &id);
    const auto levels = static_cast<GLsizei>(d.levels);
    const auto w = static_cast<GLsizei>(d.width), h = static_cast<GLsizei>(d.height);
    // A 1D array stores its layers as the height of 2D storage, a cube uses 2D storage, and 2D
    // arrays, cube arrays and 3D textures use 3D storage with layers or depth as the third size.
    switch (d.kind) {
    case TextureKind::Tex1D: glTextureStorage1D(id, levels, d.internalFormat, w); break;
    case TextureKind::Tex1DArray: glTextureStorage2D(id, levels, d.internalFormat, w, static_cast<GLsizei>(d.layers)); break;
    case TextureKind::Tex2D:
    case TextureKind::Cube: glTextureStorage2D(id, levels, d.internalFormat, w, h); break;
    case TextureKind::Tex2DArray:
    case TextureKind::CubeArray: glTextureStorage3D(id, levels, d.internalFormat, w, h, static_cast<GLsizei>(d.layers)); break;
    case TextureKind::Tex3D: glTextureStorage3D(id, levels, d.internalFormat, w, h, static_cast<GLsizei>(d.depth)); break;
    }
    // Rows in the DDS bytes are tightly packed; with the default alignment of 4, a 3-pixel RGB8
    // row of 9 bytes would be read as 12. This setting stays in the GL state afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Each image is one level of one layer or face, found at its offset inside d.bytes.
    for (const TextureImage& image : d.images) {
        const void* pixels = d.bytes.data() + image.offset;
        const auto iw = static_cast<GLsizei>(image.width), ih = static_cast<GLsizei>(image.height);
        const auto level = static_cast<GLint>(image.level), layer = static_cast<GLint>(image.layer);
        const auto bytes = static_cast<GLsizei>(image.size);
        switch (d.kind) {
        case TextureKind::Tex1D:
            if (d.compressed)
                glCompressedTextureSubImage1D(id, level, 0, iw, d.internalFormat, bytes, pixels);
            else
                glTextureSubImage1D(id, level, 0, iw, d.format, d.type, pixels);
            break;
        case TextureKind::Tex1DArray:
        case TextureKind::Tex2D: {
            // A 1D array layer is one row of the 2D storage, so it is addressed as y = layer with
            // a height of 1.
            const GLint y = d.kind == TextureKind::Tex1DArray ? layer : 0;
            const GLsizei hh = d.kind == TextureKind::Tex1DArray ? 1 : ih;
            if (d.compressed)
                glCompressedTextureSubImage2D(id, level, 0, y, iw, hh, d.internalFormat, bytes, pixels);
            else
                glTextureSubImage2D(id, level, 0, y, iw, hh, d.format, d.type, pixels);
            break;
        }
        case TextureKind::Tex2DArray:
        case TextureKind::Cube:
        case TextureKind::CubeArray:
        case TextureKind::Tex3D: {
            // Arrays and cube maps address a layer or face by z with depth 1; a 3D texture uploads
            // a whole level at z 0 with the image's depth.
            const GLint z = d.kind == TextureKind::Tex3D ? 0 : layer;
            const auto depth = static_cast<GLsizei>(d.kind == TextureKind::Tex3D ? image.depth : 1);
            if (d.compressed)
                glCompressedTextureSubImage3D(id, level, 0, 0, z, iw, ih, depth, d.internalFormat, bytes, pixels);
            else
                glTextureSubImage3D(id, level, 0, 0, z, iw, ih, depth, d.format, d.type, pixels);
            break;
        }
        }
    }
    glTextureParameteri(id, GL_TEXTURE_BASE_LEVEL, 0);
    // Limits sampling to the levels actually stored: levels 1 gives a max level of 0.
    glTextureParameteri(id, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // Multi-level non-integer textures keep GL's default mipmapped minification filter over the
    // stored chain.
    if (d.integer || d.levels == 1) {
        // Integer textures are complete only with nearest filtering; single-level ones need no mips.
        glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, d.integer ? GL_NEAREST : GL_LINEAR);
        glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, d.integer ? GL_NEAREST : GL_LINEAR);
    }
    static const GLenum swizzles[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                       GL_TEXTURE_SWIZZLE_A};
    // A swizzle entry of 0 leaves that channel's default mapping; any other value is passed to GL
    // as the source enum.
    for (int i = 0; i < 4; ++i)
        if (d.swizzle[i] != 0)
            glTextureParameteri(id, swizzles[i], d.swizzle[i]);
    // Catches a zero name or any GL error since the drain. The failed object is deleted (GL
    // ignores a name of 0), and the exception names the texture.
    if (id == 0 || glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &id);
        throw Exception::Driver3DFailed(E_FAIL, u"Create Tex: " + name);
    }
    // From here the GpuTexture owns the name and deletes it when the last reference goes.
    return std::make_shared<GpuTexture>(id, target, d.width, d.height, d.integer);
}

ShaderRef CompileShader(GLenum stage, const std::string& source, const std::u16string& failure)
{
    const GLuint id = glCreateShader(stage);
    const char* text = source.c_str();
    const auto length = static_cast<GLint>(source.size());
    glShaderSource(id, 1, &text, &length);
    glCompileShader(id);
    GLint ok = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    // On failure, up to 2047 characters of the compiler log go to debug output before the shader
    // is deleted, and the caller's failure text names the error.
    if (id == 0 || ok != GL_TRUE) {
        char log[2048] = {};
        glGetShaderInfoLog(id, sizeof log, nullptr, log);
        glDeleteShader(id);
        Platform::DebugOutput(std::string("Shader log: ") + log + "\n");
        throw Exception::Driver3DFailed(E_FAIL, failure);
    }
    return std::make_shared<GpuShader>(id, stage);
}

} // namespace

// Each destructor calls GL, so the last reference must be dropped while the context is current.
GpuBuffer::~GpuBuffer()
{
    glDeleteBuffers(1, &id);
}

GpuTexture::~GpuTexture()
{
    glDeleteTextures(1, &id);
}

GpuShader::~GpuShader()
{
    glDeleteShader(id);
}

// A linear search over the static table. It returns a pointer that stays valid for the program's
// life, or nullptr for an unknown name.
const VertexFormat* FindVertexFormat(std::u16string_view name)
{
    for (const VertexFormat& f : Formats())
        if (f.name == name)
            return &f;
    return nullptr;
}

// The buffer belongs to the slot on the scene root and is shared by every ConstantBuffer on that
// slot. Only the first to arrive creates and sizes it; later ones ignore their bytes argument.
ConstantBuffer::ConstantBuffer(std::uint32_t slot, std::uint32_t bytes, std::uint64_t stages)
    : slot_(slot), stages_(stages)
{
    Kernel::CDirect3DSingleton::SlotBuffer& b = Kernel::SceneRoot()->constantBuffers.at(slot);
    if (b.id == 0) {
        glCreateBuffers(1, &b.id);
        glNamedBufferData(b.id, bytes, nullptr, GL_STREAM_DRAW);
        if (b.id == 0 || glGetError() != GL_NO_ERROR)
            throw Exception::Driver3DFailed(E_FAIL, u"CreConstIBuf");
        b.size = bytes;
    }
}

// This is the slot's size, set by whichever instance created the buffer.
std::uint32_t ConstantBuffer::Size() const
{
    return Kernel::SceneRoot()->constantBuffers[slot_].size;
}

// Writes Size() bytes from data, so data must hold at least that many. The binding point is the
// slot number.
void ConstantBuffer::Update(const void* data)
{
    const Kernel::CDirect3DSingleton::SlotBuffer& b = Kernel::SceneRoot()->constantBuffers[slot_];
    // A fresh store for each update, like a discarding write: draws already queued keep theirs.
    glNamedBufferData(b.id, b.size, data, GL_STREAM_DRAW);
    // In the depth pass the buffer is bound if either depth stage uses it, and in any other pass
    // if either main stage does. Unbound updates still replace the contents.
    const bool bind = RenderPass == kPassDepth ? (stages_ & (kVertexDepth | kPixelDepth)) != 0
                                               : (stages_ & (kVertexMain | kPixelMain)) != 0;
    if (bind)
        glBindBufferBase(GL_UNIFORM_BUFFER, slot_, b.id);
}

CUploadQueue& CUploadQueue::Instance()
{
    static CUploadQueue queue;
    return queue;
}

// The generation is read under the same mutex that NewDevice holds, so a job is either cleared by
// NewDevice or stamped with the new generation.
void CUploadQueue::Push(Job job)
{
    std::lock_guard lock(mutex_);
    jobs_.emplace_back(generation_.load(), std::move(job));
}

// Swapping under the lock lets the jobs run without holding the mutex. Jobs pushed meanwhile wait
// for the next drain. The count returned excludes skipped jobs.
size_t CUploadQueue::Drain(Kernel::CDirect3DSingleton& root)
{
    std::vector<std::pair<std::uint64_t, Job>> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    size_t ran = 0;
    const std::uint64_t current = generation_.load();
    // A failing job has reported itself; the program is going down, so the rest are dropped.
    for (auto& [generation, job] : jobs) {
        // A job pushed for an earlier device is skipped.
        if (generation != current)
            continue;
        job(root);
        ++ran;
    }
    return ran;
}

// Called when the device is rebuilt. Queued jobs are dropped, and later Push calls are stamped
// with the new generation.
void CUploadQueue::NewDevice()
{
    std::lock_guard lock(mutex_);
    generation_.fetch_add(1);
    jobs_.clear();
}

// Buffers get immutable storage with no flags, so the CPU cannot write them afterwards. A size of
// 0 is rejected by GL, so empty data gets 1 byte with no contents.
MeshRecord UploadMesh(const void* indices, std::uint32_t indexCount, std::uint32_t indexFormat,
                      const void* vertices, size_t vertexBytes)
{
    MeshRecord record;
    record.indexCount = indexCount;
    record.indexFormat = indexFormat;
    GLuint vb = 0, ib = 0;
    glCreateBuffers(1, &vb);
    glNamedBufferStorage(vb, static_cast<GLsizeiptr>(vertexBytes > 0 ? vertexBytes : 1), vertexBytes > 0 ? vertices : nullptr, 0);
    if (vb == 0 || glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &vb);
        throw Exception::Driver3DFailed(E_FAIL, u"Mesh Vert");
    }
    record.vertexBuffer = std::make_shared<GpuBuffer>(vb);
    // kIndex16 takes 2 bytes per index and anything else takes 4, e.g. 300 16-bit indices take 600
    // bytes.
    const size_t indexBytes = static_cast<size_t>(indexCount) * (indexFormat == kIndex16 ? 2 : 4);
    glCreateBuffers(1, &ib);
    glNamedBufferStorage(ib, static_cast<GLsizeiptr>(indexBytes > 0 ? indexBytes : 1), indexBytes > 0 ? indices : nullptr, 0);
    // If this throws, the vertex buffer already owned by the record is freed as the record
    // unwinds.
    if (ib == 0 || glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &ib);
        throw Exception::Driver3DFailed(E_FAIL, u"Mesh Ind");
    }
    record.indexBuffer = std::make_shared<GpuBuffer>(ib);
    return record;
}

namespace {

// The texture is made on the render thread; the DDS file's bytes travel with the job, not copied.
void QueueTexture(const std::u16string& name, std::shared_ptr<TextureData> texture)
{
    // The first queued texture under a name wins; later ones are dropped at drain, and their
    // TextureData is freed with the job.
    CUploadQueue::Instance().Push([name, texture = std::move(texture)](Kernel::CDirect3DSingleton& root) {
        if (!root.textures.Find(name))
            root.textures.Insert(name, CreateTexture(*texture, name));
    });
}

} // namespace

// The DDS data is parsed on the caller's thread, and a parse failure throws with the reader's
// HRESULT. While the queue is not accepting, the payload is silently discarded.
void HandleTexturePayload(const std::u16string& name, std::vector<std::uint8_t>&& payload)
{
    if (!CUploadQueue::Instance().Accepting())
        return;
    auto texture = std::make_shared<TextureData>();
    const HRESULT hr = ReadDds(std::move(payload), *texture);
    if (Failed(hr))
        throw Exception::Driver3DFailed(hr, u"Create Tex: " + name);
    QueueTexture(name, std::move(texture));
}

void HandleTexturePayload(const std::u16string& name, const std::uint8_t* data, size_t size)
{
    // A null pointer becomes an empty vector, which ReadDds then judges; otherwise size bytes are
    // copied.
    HandleTexturePayload(name, data != nullptr ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>{});
}

// Like HandleTexturePayload, but it returns the HRESULT instead of throwing. It returns S_OK
// without queueing anything while the queue is not accepting.
HRESULT CreateArtTexture(const std::u16string& name, std::vector<std::uint8_t>&& dds)
{
    if (!CUploadQueue::Instance().Accepting())
        return S_OK;
    auto texture = std::make_shared<TextureData>();
    if (const HRESULT hr = ReadDds(std::move(dds), *texture); Failed(hr))
        return hr;
    QueueTexture(name, std::move(texture));
    return S_OK;
}

// Creates the texture at once with the current GL context, bypassing the queue and its generation
// check. An existing name returns S_OK before any parsing, but CreateTexture may still throw.
HRESULT CreateArtTextureNow(Kernel::CDirect3DSingleton& root, const std::u16string& name,
                            std::vector<std::uint8_t>&& dds)
{
    if (root.textures.Find(name))
        return S_OK;
    TextureData texture;
    if (const HRESULT hr = ReadDds(std::move(dds), texture); Failed(hr))
        return hr;
    root.textures.Insert(name, CreateTexture(texture, name));
    return S_OK;
}

// Layout: a 4-byte little-endian index count, a 4-byte little-endian format, the indices, then the
// vertices. Any format other than kIndex16 is treated as 32-bit.
MeshPayload ReadMeshPayload(const std::uint8_t* data, size_t size)
{
    if (data == nullptr || size < 8)
        throw Exception::Driver3DFailed(E_FAIL, u"Mesh Ind");
    MeshPayload mesh;
    // data[3] is widened before shifting by 24 so the top bit does not land in a signed int.
    mesh.indexCount = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    const std::uint32_t format = data[4] | (data[5] << 8) | (data[6] << 16) | (static_cast<std::uint32_t>(data[7]) << 24);
    mesh.indexFormat = format == kIndex16 ? kIndex16 : kIndex32;
    // Computed in 64 bits so that count × 4 cannot wrap. Example: 3 16-bit indices take 6 bytes,
    // so a 38-byte payload leaves 38 − 8 − 6 = 24 vertex bytes.
    const std::uint64_t indexBytes = static_cast<std::uint64_t>(mesh.indexCount) * (format == kIndex16 ? 2 : 4);
    // A payload shorter than its indices is damaged; nothing past its end is read.
    if (8 + indexBytes > size)
        throw Exception::Driver3DFailed(E_FAIL, u"Mesh Ind");
    mesh.indexBytes = static_cast<size_t>(indexBytes);
    mesh.vertexBytes = size - 8 - mesh.indexBytes;
    return mesh;
}

HRESULT CreateArtTexture(const std::u16string& name, const std::uint8_t* data, size_t size)
{
    // A null pointer gives E_INVALIDARG, while the texture payload handler turns it into an empty
    // vector.
    return data != nullptr ? CreateArtTexture(name, std::vector<std::uint8_t>(data, data + size)) : E_INVALIDARG;
}

std::uint64_t TextureDevice()
{
    // 0 while the queue is not accepting; otherwise the current generation, which NewDevice
    // advances.
    return CUploadQueue::Instance().Accepting() ? CUploadQueue::Instance().Generation() : 0;
}

void HandleMeshPayload(const std::u16string& name, const std::uint8_t* data, size_t size)
{
    if (!CUploadQueue::Instance().Accepting())
        return;
    // The header is checked on the caller's thread, so a damaged payload throws before anything is
    // queued. The whole payload is then copied, because the job outlives data.
    const MeshPayload mesh = ReadMeshPayload(data, size);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(data, data + size);
    CUploadQueue::Instance().Push([name, bytes, mesh](Kernel::CDirect3DSingleton& root) {
        if (root.meshes.Find(name))
            return;
        const std::uint8_t* p = bytes->data();
        // Indices start at offset 8, and the vertices follow the indexBytes counted by
        // ReadMeshPayload.
        root.meshes.Insert(name, UploadMesh(p + 8, mesh.indexCount, mesh.indexFormat, p + 8 + mesh.indexBytes,
                                            mesh.vertexBytes));
    });
}

void HandleVertexShaderPayload(const std::u16string& name, const std::uint8_t* data, size_t size)
{
    if (!CUploadQueue::Instance().Accepting())
        return;
    // Layout: a NUL-terminated vertex format name, then the GLSL source. A payload without a NUL,
    // including an empty one, throws, and so does an unknown format name.
    size_t zero = 0;
    while (zero < size && data[zero] != 0)
        ++zero;
    if (zero >= size)
        throw Exception::Driver3DFailed(E_FAIL, u"VS Create: " + name);
    const std::u16string formatName = Ascii(std::string(reinterpret_cast<const char*>(data), zero).c_str());
    const VertexFormat* format = FindVertexFormat(formatName);
    if (format == nullptr)
        throw Exception::Driver3DFailed(E_FAIL, u"CreLayout");
    std::string source(reinterpret_cast<const char*>(data + zero + 1), size - zero - 1);
    // Compilation happens in the job, so compile errors throw during the drain.
    CUploadQueue::Instance().Push([name, formatName, format, source](Kernel::CDirect3DSingleton& root) {
        if (root.vertexShaders.Find(name))
            return;
        ShaderRef shader = CompileShader(GL_VERTEX_SHADER, source, u"VS Create: " + name);
        InputLayout* layout = nullptr;
        {
            // One InputLayout is shared per format name and created on first use under the table's
            // mutex. The unique_ptr keeps its address fixed, so the record can hold a raw pointer.
            std::lock_guard lock(root.inputLayouts.Mutex());
            auto& map = root.inputLayouts.Map();
            auto it = map.find(formatName);
            if (it == map.end())
                it = map.emplace(formatName, std::make_unique<InputLayout>(InputLayout{format})).first;
            layout = it->second.get();
        }
        root.vertexShaders.Insert(name, VertexShaderRecord{shader, layout, formatName});
    });
}

void HandlePixelShaderPayload(const std::u16string& name, const std::uint8_t* data, size_t size)
{
    if (!CUploadQueue::Instance().Accepting())
        return;
    // The whole payload is taken as source with no check, so errors surface only when the job
    // compiles it.
    std::string source(reinterpret_cast<const char*>(data), size);
    CUploadQueue::Instance().Push([name, source](Kernel::CDirect3DSingleton& root) {
        if (!root.pixelShaders.Find(name))
            root.pixelShaders.Insert(name, CompileShader(GL_FRAGMENT_SHADER, source, u"PS Create"));
    });
}

} // namespace Zorva::Renderer
