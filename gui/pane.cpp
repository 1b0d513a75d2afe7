/*
 * Implements hit tests, pane placement, the picture quad and the pointer dispatch of controls. A
 * picture pane uploads a fresh quad when built and at each SetRange. At each Bind it looks its
 * second texture up by name in the scene root's store and binds it to slot 5 only when found. The
 * press and release handlers consume an event only when Takes holds, returning true otherwise so
 * later listeners see it.
 */
#include "gui/pane.h"

#include "gui/pointer.h"
#include "gui/sound.h"
#include "kernel/persistent_singleton.h"
#include "renderer/resources.h"

#include <cmath>

namespace Zorva::GUI {

bool InsideRectangle(float px, float py, const PaneRect& r)
{
    // Edges count as inside: with x = 0 and w = 0.1, px = 0.1 hits.
    return r.x - r.w <= px && px <= r.x + r.w && r.y - r.h <= py && py <= r.y + r.h;
}

bool InsideCircle(float px, float py, const PaneRect& r)
{
    // In double precision, so a pointer exactly on the rim counts as inside.
    const double dx = static_cast<double>(px) - r.x, dy = static_cast<double>(py) - r.y;
    return std::sqrt(dx * dx + dy * dy) <= static_cast<double>(r.w);
}

CPane::CPane(int shaderIndex, const std::u16string& meshName, const std::u16string& textureName, const PaneRect& rect)
    : CTexturedShader(shaderIndex, textureName, meshName),
      own_(Renderer::Scaling(rect.w, rect.h, 0.065f) * Renderer::Translation(rect.x, rect.y, 0.0f)), rect_(rect),
      textureName_(textureName)
{
}

CArtShader::CArtShader(const std::u16string& secondTextureName, const std::array<float, 4>& rect)
    : CTexturedShader(5, u"ghost", u"ghost"), rect_(rect), secondName_(secondTextureName)
{
    RebuildQuad();
}

void CArtShader::SetRange(float t0, float t1)
{
    t0_ = t0;
    t1_ = t1;
    RebuildQuad();
}

void CArtShader::SetPicture(const std::u16string& textureName)
{
    // The texture is looked up at once; the name is kept for PictureName.
    texture_ = Renderer::FindTexture(textureName);
    pictureName_ = textureName;
}

Renderer::MeshRecord UploadFlatQuad(const std::array<float, 4>& rect, float t0, float t1)
{
    using Renderer::VERTEXPANE;
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const float w = x1 - x0;
    // For x0 = -1, x1 = 1, t0 = 0.25 and t1 = 0.75: w = 2, xa = -0.5, xb = 0.5, and u runs from
    // 0.75 to 0.25.
    const float xa = x0 + t0 * w, xb = x0 + t1 * w;
    // A hair in front of the scene plane.
    constexpr float z = 0.0001f;
    // Scene x grows to the left: u = 1 - t keeps the picture unmirrored on screen.
    const VERTEXPANE a{xa, y0, z, 1 - t0, 1}, b{xb, y0, z, 1 - t1, 1}, c{xb, y1, z, 1 - t1, 0},
        d{xa, y1, z, 1 - t0, 0};
    Renderer::CVertices<VERTEXPANE> quad;
    quad.AddTriangle(a, b, c);
    // The two triangles share the diagonal a–c.
    quad.AddTriangle(a, c, d);
    return Renderer::UploadMesh(quad.indices.data(), static_cast<std::uint32_t>(quad.indices.size()),
                                Renderer::kIndex16, quad.vertices.data(), quad.vertices.size() * sizeof(VERTEXPANE));
}

void CArtShader::RebuildQuad()
{
    // Every call uploads a new mesh.
    SetMesh(UploadFlatQuad(rect_, t0_, t1_));
}

void CArtShader::Bind(const Renderer::Matrix& m)
{
    CTexturedShader::Bind(m);
    // A missing or empty store entry leaves slot 5 unbound.
    if (const auto second = Kernel::SceneRoot()->textures.Find(secondName_); second && *second) {
        Renderer::CSingleTexture t;
        t.view = (*second)->id;
        t.target = (*second)->target;
        t.integer = (*second)->integer;
        t.BindTo(5);
    }
}

CClickableGeneric::CClickableGeneric(Page page, std::vector<std::u16string> sounds)
    : page_(page), sounds_(std::move(sounds))
{
    Kernel::CEventRegistry::Instance().Register(Kernel::Channel::Press, this);
    Kernel::CEventRegistry::Instance().Register(Kernel::Channel::Release, this);
}

bool CClickable::Takes()
{
    // The activity and page checks run before HitTest and short-circuit it.
    return IsActive() && page_ == CurrentPage.load() && HitTest();
}

bool CClickable::OnPress()
{
    if (!Takes())
        return true;
    // The sound plays before OnClick runs.
    PlayRandomJingle(sounds_);
    OnClick();
    return false;
}

bool CClickable::OnRelease()
{
    if (!Takes())
        return true;
    OnReleaseOver();
    return false;
}

CTex2Pane::CTex2Pane(Page page, std::vector<std::u16string> sounds, const std::u16string& secondTextureName,
                     const std::array<float, 4>& rect)
    : CArtShader(secondTextureName, rect), CClickable(page, std::move(sounds))
{
}

bool CTex2Pane::HitTest()
{
    const std::array<float, 4>& r = Corners();
    const auto [px, py] = Pointer();
    // Tests the whole rectangle, not just the drawn band t0..t1.
    return r[0] <= px && px <= r[2] && r[1] <= py && py <= r[3];
}

} // namespace Zorva::GUI
