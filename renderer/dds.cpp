/*
 * Parses DDS texture files, with or without the DX10 extended header, into a TextureData. The
 * result holds the texture kind, size, layer and mip counts, the GL internal format, format, type
 * and swizzle, and one image record per layer and level with its offset and byte count. ParseDds
 * checks the header against the format tables and the device limits, then walks the image chain to
 * find where the pixel bytes end. The two ReadDds overloads differ only in ownership: one copies
 * the pixel bytes out, the other keeps the whole file and rebases the offsets into it.
 */
#include "renderer/dds.h"

#include "renderer/gl.h"

#include <algorithm>
#include <cstring>

namespace Zorva::Renderer {
namespace {

// Header flag bits saying whether height, width, depth and mip count are present; any that is
// absent is taken as 1.
constexpr std::uint32_t kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdDepth = 0x800000, kDdsdMipCount = 0x20000;
// Pixel-format flag bits: compressed FourCC, RGB masks, luminance, alpha-only, and alpha present.
constexpr std::uint32_t kPfAlpha = 0x2, kPfFourCc = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000, kPfAlphaPixels = 0x1;
// Caps2 bits marking a cube map or a volume texture in a file without the DX10 header.
constexpr std::uint32_t kCaps2Cube = 0x200, kCaps2Volume = 0x200000;
// Resource dimension values of the DX10 header.
constexpr std::uint32_t kDimTexture1D = 2, kDimTexture2D = 3, kDimTexture3D = 4;
// Flag in the DX10 header's misc field that marks a 2D texture as a cube.
constexpr std::uint32_t kMiscTextureCube = 0x4;

// Reads a little-endian 32-bit value byte by byte, so it works at any alignment and on any host
// byte order.
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Packs four characters in file order, so FourCc('D','X','T','1') equals U32 applied to those four
// bytes as stored.
constexpr std::uint32_t FourCc(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// GL upload parameters for one file format. Every entry below sets bytesPerPixel for uncompressed
// data or blockBytes for compressed data, never both.
struct Format {
    std::uint32_t internalFormat = 0, format = 0, type = 0;
    std::uint32_t bytesPerPixel = 0; // uncompressed
    std::uint32_t blockBytes = 0;    // compressed, per 4 x 4 block
    bool integer = false;
    int swizzle[4] = {};
};

// Maps a DXGI format code to GL parameters and returns false for any code not listed. Each
// aggregate assignment resets the fields it leaves out to their defaults.
bool FromDxgi(std::uint32_t dxgi, Format& f)
{
    switch (dxgi) {
    case 2: f = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16}; return true;
    case 10: f = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8}; return true;
    case 11: f = {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8}; return true;
    case 24: f = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4}; return true;
    case 28: f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
    case 29: f = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
    case 41: f = {GL_R32F, GL_RED, GL_FLOAT, 4}; return true;
    case 49: f = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2}; return true;
    case 54: f = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2}; return true;
    case 56: f = {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2}; return true;
    // The only integer format here, which is why it uploads with GL_RED_INTEGER.
    case 57: f = {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2, 0, true}; return true;
    case 61: f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1}; return true;
    // Alpha only: the single byte is read as alpha, and the colour channels read zero.
    case 65: f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, false, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}}; return true;
    case 71: f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8}; return true;
    case 72: f = {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, 0, 8}; return true;
    case 74: f = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16}; return true;
    case 75: f = {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, 0, 16}; return true;
    case 77: f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16}; return true;
    case 78: f = {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, 0, 16}; return true;
    case 85: f = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2}; return true;
    case 86: f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2}; return true;
    case 87: f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4}; return true;
    // This 4-byte BGRA layout goes into an RGB internal format, so its fourth byte is not kept.
    case 88: f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4}; return true;
    case 91: f = {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4}; return true;
    case 93: f = {GL_SRGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4}; return true;
    default: return false;
    }
}

// The pixel-format block of a file without the DX10 header.
bool FromLegacy(const std::uint8_t* pf, Format& f)
{
    // Pixel-format block fields: flags, FourCC, bit count, then the red, green, blue and alpha
    // masks.
    const std::uint32_t flags = U32(pf + 4), fourCc = U32(pf + 8), bits = U32(pf + 12);
    const std::uint32_t r = U32(pf + 16), g = U32(pf + 20), b = U32(pf + 24), a = U32(pf + 28);
    if ((flags & kPfFourCc) != 0) {
        switch (fourCc) {
        case FourCc('D', 'X', 'T', '1'): return FromDxgi(71, f);
        // DXT2 loads as DXT3, and DXT4 as DXT5.
        case FourCc('D', 'X', 'T', '2'):
        case FourCc('D', 'X', 'T', '3'): return FromDxgi(74, f);
        case FourCc('D', 'X', 'T', '4'):
        case FourCc('D', 'X', 'T', '5'): return FromDxgi(77, f);
        // These numeric codes lead to the 16-bit unsigned, half-float and float RGBA entries of
        // the table above.
        case 36: return FromDxgi(11, f);
        case 113: return FromDxgi(10, f);
        case 116: return FromDxgi(2, f);
        default: return false;
        }
    }
    const bool alpha = (flags & kPfAlphaPixels) != 0;
    if ((flags & kPfRgb) != 0) {
        // Bytes in R, G, B, A order. Unless the alpha flag and a full alpha mask are both present,
        // alpha is swizzled to one.
        if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000) {
            FromDxgi(28, f);
            if (!alpha || a != 0xFF000000u)
                f.swizzle[3] = GL_ONE;
            return true;
        }
        // Bytes in B, G, R order choose between BGRA with alpha and the form that drops the fourth
        // byte.
        if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return FromDxgi(alpha && a == 0xFF000000u ? 87 : 88, f);
        // 24-bit layouts have no entry in the DXGI table, so Format is filled directly with 3
        // bytes per pixel.
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
            f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3};
            return true;
        }
        if (bits == 24 && r == 0xFF && g == 0xFF00 && b == 0xFF0000) {
            f = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3};
            return true;
        }
        if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F)
            return FromDxgi(85, f);
        if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F && a == 0x8000)
            return FromDxgi(86, f);
        return false;
    }
    // 8-bit luminance spreads red into all three colour channels with opaque alpha. 16-bit
    // luminance with alpha sends the second byte to alpha.
    if ((flags & kPfLuminance) != 0 && bits == 8) {
        f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, false, {GL_RED, GL_RED, GL_RED, GL_ONE}};
        return true;
    }
    if ((flags & kPfLuminance) != 0 && bits == 16 && alpha) {
        f = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 0, false, {GL_RED, GL_RED, GL_RED, GL_GREEN}};
        return true;
    }
    if ((flags & kPfAlpha) != 0 && bits == 8)
        return FromDxgi(65, f);
    return false;
}

// Bytes in one image. Compressed data counts 4 x 4 blocks, at least one each way, so a 6 x 2 DXT1
// level takes 2 x 1 x 8 = 16 bytes. Uncompressed data is w x h x d x bytesPerPixel.
size_t ImageSize(const Format& f, std::uint32_t w, std::uint32_t h, std::uint32_t d)
{
    if (f.blockBytes != 0)
        return static_cast<size_t>(std::max(1u, (w + 3) / 4)) * std::max(1u, (h + 3) / 4) * f.blockBytes * d;
    return static_cast<size_t>(w) * h * d * f.bytesPerPixel;
}

} // namespace

namespace {

// Everything but the pixel bytes, which lie at [begin, end) of the file; image offsets count from
// begin.
HRESULT ParseDds(const std::uint8_t* data, size_t size, TextureData& out, size_t& begin, size_t& end)
{
    if (data == nullptr)
        return E_INVALIDARG;
    // The file must hold at least the 4-byte magic and the 124-byte header before any field is
    // read.
    if (size < 128 || std::memcmp(data, "DDS ", 4) != 0)
        return E_FAIL;
    const std::uint8_t* h = data + 4;
    // The header-size field must be 124 and the pixel-format block's size 32.
    if (U32(h) != 124 || U32(h + 72) != 32)
        return E_FAIL;
    const std::uint32_t flags = U32(h + 4);
    std::uint32_t height = (flags & kDdsdHeight) != 0 ? U32(h + 8) : 1;
    std::uint32_t width = (flags & kDdsdWidth) != 0 ? U32(h + 12) : 1;
    std::uint32_t depth = (flags & kDdsdDepth) != 0 ? U32(h + 20) : 1;
    std::uint32_t levels = (flags & kDdsdMipCount) != 0 ? U32(h + 24) : 1;
    // A declared mip count of zero is read as one level.
    if (levels == 0)
        levels = 1;
    const std::uint8_t* pf = h + 72;
    const std::uint32_t caps2 = U32(h + 108);
    Format f;
    size_t offset = 128;
    std::uint32_t arraySize = 1;
    bool cube = false;
    std::uint32_t dimension = kDimTexture2D;
    std::uint32_t dxgi = 0;
    // A DX10 FourCC means a 20-byte extended header follows at offset 128, so the pixels start at
    // 148.
    if ((U32(pf + 4) & kPfFourCc) != 0 && U32(pf + 8) == FourCc('D', 'X', '1', '0')) {
        if (size < 148)
            return E_FAIL;
        const std::uint8_t* x = data + 128;
        dxgi = U32(x);
        dimension = U32(x + 4);
        const std::uint32_t misc = U32(x + 8);
        arraySize = U32(x + 12);
        offset = 148;
        // An array size of zero is invalid, not read as one.
        if (arraySize == 0)
            return kErrorInvalidData;
        switch (dimension) {
        case kDimTexture1D:
            // A 1D texture may not declare a height other than 1; height and depth are then forced
            // to 1.
            if ((flags & kDdsdHeight) != 0 && height != 1)
                return kErrorInvalidData;
            height = depth = 1;
            break;
        case kDimTexture2D:
            if ((misc & kMiscTextureCube) != 0)
                cube = true;
            depth = 1;
            break;
        case kDimTexture3D:
            if ((flags & kDdsdDepth) == 0)
                return kErrorInvalidData;
            // 3D arrays are not supported.
            if (arraySize > 1)
                return kErrorNotSupported;
            break;
        default:
            return kErrorInvalidData;
        }
        if (!FromDxgi(dxgi, f))
            return kErrorNotSupported;
    } else {
        if (!FromLegacy(pf, f))
            return kErrorNotSupported;
        // Without the DX10 header, a volume needs both the caps2 volume bit and the depth flag;
        // otherwise any declared depth is ignored.
        if ((caps2 & kCaps2Volume) != 0 && (flags & kDdsdDepth) != 0) {
            dimension = kDimTexture3D;
        } else {
            depth = 1;
            if ((caps2 & kCaps2Cube) != 0) {
                // Only complete cube maps: all six faces.
                if ((caps2 & 0xFC00) != 0xFC00)
                    return kErrorNotSupported;
                cube = true;
            }
        }
    }
    // A zero side can come from the file itself when its flag is set.
    if (width == 0 || height == 0 || depth == 0)
        return kErrorInvalidData;
    // The device's limits.
    if (levels > 15)
        return kErrorNotSupported;
    // Example: a 4096 x 4096 2D texture passes, but a 3D texture of that size is refused.
    if (dimension == kDimTexture3D) {
        if (width > 2048 || height > 2048 || depth > 2048)
            return kErrorNotSupported;
    } else if (width > 16384 || height > 16384 || arraySize > 2048) {
        return kErrorNotSupported;
    }
    if (cube && width != height)
        return kErrorNotSupported;
    // The longest possible chain is one level per halving of the largest side, plus one. For a
    // largest side of 1000, nine halvings reach 1, so fullChain is 10; declaring more levels is
    // invalid.
    std::uint32_t maxDim = std::max({width, height, depth});
    std::uint32_t fullChain = 1;
    while (maxDim > 1) {
        maxDim >>= 1;
        ++fullChain;
    }
    if (levels > fullChain)
        return kErrorInvalidData;
    const std::uint32_t faces = cube ? 6 : 1;

    // Checks that fail before this point leave out as it was.
    out = TextureData{};
    if (dimension == kDimTexture1D)
        out.kind = arraySize > 1 ? TextureKind::Tex1DArray : TextureKind::Tex1D;
    else if (dimension == kDimTexture3D)
        out.kind = TextureKind::Tex3D;
    else if (cube)
        out.kind = arraySize > 1 ? TextureKind::CubeArray : TextureKind::Cube;
    else
        out.kind = arraySize > 1 ? TextureKind::Tex2DArray : TextureKind::Tex2D;
    out.width = width;
    out.height = height;
    out.depth = depth;
    // Cube faces count as layers, so a cube array of 2 has 12 layers.
    out.layers = arraySize * faces;
    out.levels = levels;
    out.dxgiFormat = dxgi;
    out.internalFormat = f.internalFormat;
    out.format = f.format;
    out.type = f.type;
    out.compressed = f.blockBytes != 0;
    out.integer = f.integer;
    std::copy(std::begin(f.swizzle), std::end(f.swizzle), out.swizzle);

    // Every array element (and face) holds its whole chain, largest first.
    size_t pos = offset;
    // Walks layer by layer, each with its full level chain, and checks that every image fits
    // within the file.
    for (std::uint32_t layer = 0; layer < out.layers; ++layer) {
        std::uint32_t w = width, hh = height, d = depth;
        for (std::uint32_t level = 0; level < levels; ++level) {
            const size_t bytes = ImageSize(f, w, hh, d);
            // The second test catches size_t wraparound from an oversized image.
            if (pos + bytes > size || pos + bytes < pos)
                return kErrorInvalidData;
            // Offsets count from the first pixel byte, not from the start of the file.
            out.images.push_back({level, layer, w, hh, d, pos - offset, bytes});
            pos += bytes;
            // Each level halves every side but never goes below 1, so 5 x 3 becomes 2 x 1 and then
            // 1 x 1.
            w = std::max(1u, w / 2);
            hh = std::max(1u, hh / 2);
            d = std::max(1u, d / 2);
        }
    }
    // end is one past the last image, so any bytes after the chain are not treated as pixels.
    begin = offset;
    end = pos;
    return S_OK;
}

} // namespace

// Copies only the pixel bytes, so the image offsets stay relative to the start of that copy.
HRESULT ReadDds(const std::uint8_t* data, size_t size, TextureData& out)
{
    size_t begin = 0, end = 0;
    const HRESULT hr = ParseDds(data, size, out, begin, end);
    if (Succeeded(hr))
        out.bytes.assign(data + begin, data + end);
    return hr;
}

// Keeps the whole file, header included, so each offset is moved by begin to index into it. On
// failure the file is left unmoved.
HRESULT ReadDds(std::vector<std::uint8_t>&& file, TextureData& out)
{
    size_t begin = 0, end = 0;
    const HRESULT hr = ParseDds(file.data(), file.size(), out, begin, end);
    if (Succeeded(hr)) {
        for (TextureImage& image : out.images)
            image.offset += begin;
        out.bytes = std::move(file);
    }
    return hr;
}

} // namespace Zorva::Renderer
