/*
 * Draws the scene graph on the GL render thread. A fixed table names the vertex and pixel shader
 * of each pair, and drawables look their pair up by index, upload their matrices into uniform
 * slots and draw indexed meshes. The scene root owns the samplers, the fixed pipeline state, the
 * one vertex array, the linked programs and the shadow map. Drawables skip GL calls through
 * render-thread caches of the last vertex buffer, shader pair and layout, and the root's
 * constructor and destructor clear them. ResizeView derives every view matrix from the window
 * size, and InstallSceneHooks ties root creation, resizing, release and destruction to the device.
 */
#include "renderer/scene.h"

#include "kernel/config.h"
#include "kernel/exceptions.h"
#include "kernel/persistent_singleton.h"
#include "renderer/device.h"
#include "renderer/gl.h"

#include <numbers>

namespace Zorva::Renderer {
namespace {

// Each entry is a vertex shader name, a pixel shader name and the index in this same table of the
// pair used for the depth pass, or -1 for none; for example "crayon" points to 15, the {shadow,
// shadow} pair.
const ShaderPair kShaderTable[kShaderCount] = {
    {u"blank_tex", u"blank_tex", -1},    {u"color_button", u"color_button", -1}, {u"crayon", u"crayon", 15},
    {u"font", u"font", 13},              {u"iconic", u"iconic", -1},             {u"raw_tex", u"raw_tex", -1},
    {u"raw_tex", u"logo", -1},           {u"metal_border", u"metal", 12},        {u"metal_hr", u"metal", 14},
    {u"paper", u"paper", 15},            {u"post", u"post", -1},                 {u"wallpaper", u"wood_tex", -1},
    {u"shadow_border", u"shadow", -1},   {u"shadow_font", u"shadow_font", -1},   {u"shadow_hr", u"shadow", -1},
    {u"shadow", u"shadow", -1},          {u"shadow_tex", u"shadow", -1},         {u"ghost", u"ghost", -1},
};

// The binding caches of the render thread.
std::uint32_t g_lastVertexBuffer = 0;
// Compared by pointer identity only, so a freed shader whose address is reused would match;
// ResetBindingCaches clears them.
const GpuShader* g_lastVs = nullptr;
const GpuShader* g_lastPs = nullptr;
const InputLayout* g_lastLayout = nullptr;

// The single view shared by every drawable; ResizeView fills it.
SceneView g_view;

// Dereferences without a null check, so every caller needs the scene root to exist.
Kernel::CDirect3DSingleton& Root()
{
    return *Kernel::SceneRoot();
}

// Fills a pair from the stores; a name without a shader leaves that side empty.
void LookUpPair(int index, ShaderRef& vs, ShaderRef& ps, InputLayout** layout)
{
    const ShaderPair& pair = kShaderTable[index];
    // "ghost" returns before any lookup, leaving vs empty so BindPair later refuses the pair and
    // nothing draws.
    if (std::u16string_view(pair.vertex) == u"ghost")
        return;
    Kernel::CDirect3DSingleton& root = Root();
    // A missing vertex shader leaves vs and the layout as they were; the layout is written only
    // when the caller asked for it.
    if (auto record = root.vertexShaders.Find(pair.vertex)) {
        vs = record->shader;
        if (layout != nullptr)
            *layout = record->layout;
    }
    if (auto shader = root.pixelShaders.Find(pair.pixel))
        ps = *shader;
}

} // namespace

std::uint32_t RenderPass = kPassMain;

const ShaderPair& ShaderTableEntry(int index)
{
    return kShaderTable[index];
}

// Forces the next bind of each kind to reissue its GL call.
void ResetBindingCaches()
{
    g_lastVertexBuffer = 0;
    g_lastVs = nullptr;
    g_lastPs = nullptr;
    g_lastLayout = nullptr;
}

void CZorvaSetBlendState::Render()
{
    glEnable(GL_BLEND);
}

void CZorvaResetBlendState::Render()
{
    glDisable(GL_BLEND);
}

void CWorldGrCombine::Add(CZorva* child)
{
    // Null children are refused at once, so Render and Prune can call through every stored
    // pointer.
    if (child == nullptr)
        throw Exception::NoDataFound(E_FAIL, u"Renderer");
    children_.push_back(child);
}

void CWorldGrCombine::Render()
{
    // Children render against this node's transform applied to the top of the stack; the pop
    // afterwards restores the parent's matrix.
    auto& stack = Root().matrixStack;
    Matrix m = stack.back();
    Transform(m);
    stack.push_back(m);
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->IsVisible())
            children_[i]->Render();
    stack.pop_back();
}

void CWorldGrCombine::Prune()
{
    // Children prune first, then one-shot off-screen children leave this list; they are not
    // deleted here.
    for (CZorva* child : children_)
        child->Prune();
    std::erase_if(children_, [](CZorva* child) { return child->IsOneShotOffscreen(); });
}

// Slot 0 holds one 64-byte matrix for the depth vertex stage and slot 2 two matrices (128 bytes)
// for the main vertex stage.
CZorvaShaderGeneric0::CZorvaShaderGeneric0(int shaderIndex, const std::u16string& meshName)
    : depthBuffer_(0, 64, kVertexDepth), mainBuffer_(2, 128, kVertexMain)
{
    // "ghost" skips the store, so the drawable has no mesh and Draw returns before drawing; any
    // other missing mesh throws.
    if (meshName != u"ghost") {
        const auto mesh = Root().meshes.Find(meshName);
        if (!mesh)
            throw Exception::NoDataFound(E_FAIL, u"Mesh: " + meshName);
        SetMesh(*mesh);
    }
    LookUpPair(shaderIndex, main_.vs, main_.ps, &layout_);
    const int depthIndex = kShaderTable[shaderIndex].depthIndex;
    // The depth pair is looked up only when the root has shadows and the table gives a depth
    // entry, otherwise depth_ stays empty and the depth pass skips this drawable.
    if (Root().shadows && depthIndex >= 0)
        LookUpPair(depthIndex, depth_.vs, depth_.ps, nullptr);
    if (layout_ != nullptr && layout_->format != nullptr)
        stride_ = layout_->format->stride;
}

CZorvaShaderGeneric0::~CZorvaShaderGeneric0()
{
    // The caches must not keep a name GL may hand out again.
    if (vertexBuffer_ && g_lastVertexBuffer == vertexBuffer_->id)
        g_lastVertexBuffer = 0;
}

void CZorvaShaderGeneric0::SetMesh(const MeshRecord& mesh)
{
    // The old vertex buffer may be freed once this record lets go of it, and GL can reuse its
    // name, so the cache is cleared first.
    if (vertexBuffer_ && g_lastVertexBuffer == vertexBuffer_->id)
        g_lastVertexBuffer = 0;
    indexBuffer_ = mesh.indexBuffer;
    vertexBuffer_ = mesh.vertexBuffer;
    indexCount_ = mesh.indexCount;
    indexFormat_ = mesh.indexFormat;
}

bool CZorvaShaderGeneric0::BindPair(const Pair& pair)
{
    // No vertex shader means no program, so the caller skips the draw.
    if (!pair.vs)
        return false;
    // The program changes only when either shader differs from the last bound pair; Program links
    // each pair once and caches it.
    if (pair.vs.get() != g_lastVs || pair.ps.get() != g_lastPs) {
        glUseProgram(Root().Program(pair.vs.get(), pair.ps.get()));
        g_lastVs = pair.vs.get();
        g_lastPs = pair.ps.get();
    }
    return true;
}

void CZorvaShaderGeneric0::Render()
{
    Matrix m = Root().matrixStack.back();
    Transform(m);
    // Off-screen-only drawables draw in the off-screen pass alone and every other drawable draws
    // in the main and depth passes alone.
    const bool offscreenOnly = IsOneShotOffscreen() || (OverridesOffscreen() && IsOffscreen());
    auto lightStep = [&] {
        depthData_ = Transpose(m * g_view.lightViewProjection);
        depthBuffer_.Update(&depthData_);
    };
    switch (RenderPass) {
    case kPassMain: {
        // The main pass uploads world-view-projection and world-view, transposed, into slot 2,
        // then the light matrix into slot 0.
        if (offscreenOnly || !BindPair(main_))
            return;
        const Matrix wv = m * g_view.view;
        mainData_[0] = Transpose(wv * g_view.projection);
        mainData_[1] = Transpose(wv);
        mainBuffer_.Update(mainData_);
        lightStep();
        break;
    }
    case kPassDepth:
        if (offscreenOnly || !BindPair(depth_))
            return;
        lightStep();
        break;
    // The off-screen pass uploads no matrices here; only Bind and Draw run.
    case kPassOffscreen:
        if (!offscreenOnly || !BindPair(main_))
            return;
        break;
    // Any other pass value draws nothing.
    default:
        return;
    }
    // Bind lets subclasses set textures or material data before the shared Draw.
    Bind(m);
    Draw(m);
}

void CZorvaShaderGeneric0::Draw(const Matrix&)
{
    Kernel::CDirect3DSingleton& root = Root();
    // Attributes 0 to 3 are set up again only when the layout changes, even for a drawable with
    // nothing to draw; offsets are packed floats, so elements of 3 and 2 components sit at 0 and
    // 12 and attributes 2 and 3 are disabled.
    if (layout_ != g_lastLayout) {
        const VertexFormat* format = layout_ != nullptr ? layout_->format : nullptr;
        const size_t count = format != nullptr ? format->elements.size() : 0;
        std::uint32_t offset = 0;
        for (GLuint i = 0; i < 4; ++i) {
            if (i < count) {
                glVertexArrayAttribFormat(root.vertexArray, i, format->elements[i].components, GL_FLOAT, GL_FALSE,
                                          offset);
                glVertexArrayAttribBinding(root.vertexArray, i, 0);
                glEnableVertexArrayAttrib(root.vertexArray, i);
                offset += 4u * static_cast<std::uint32_t>(format->elements[i].components);
            } else {
                glDisableVertexArrayAttrib(root.vertexArray, i);
            }
        }
        g_lastLayout = layout_;
    }
    if (!vertexBuffer_ || indexCount_ == 0)
        return;
    // The index buffer is bound together with the vertex buffer and is not cached on its own.
    if (vertexBuffer_->id != g_lastVertexBuffer) {
        glVertexArrayVertexBuffer(root.vertexArray, 0, vertexBuffer_->id, 0, static_cast<GLsizei>(stride_));
        glVertexArrayElementBuffer(root.vertexArray, indexBuffer_ ? indexBuffer_->id : 0);
        g_lastVertexBuffer = vertexBuffer_->id;
    }
    // kIndex16 draws unsigned shorts; any other format value draws 32-bit indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount_),
                   indexFormat_ == kIndex16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
}

void CSingleTexture::BindTo(std::uint32_t unit) const
{
    glBindTextureUnit(unit, view);
    const Kernel::CDirect3DSingleton& root = Root();
    // Only units 3 and 4 get a sampler here: point clamp for integer textures, flat wrap for flat
    // ones, anisotropic wrap otherwise; other units keep the root's bindings.
    if (unit == 3 || unit == 4)
        glBindSampler(unit, integer ? root.samplers[1] : flat ? root.samplers[3] : root.samplers[0]);
}

CSingleTexture FindTexture(const std::u16string& name)
{
    const auto texture = Root().textures.Find(name);
    // Both a missing name and a stored empty texture throw.
    if (!texture || !*texture)
        throw Exception::NoDataFound(E_FAIL, u"Texture: " + name);
    CSingleTexture t;
    t.view = (*texture)->id;
    t.target = (*texture)->target;
    t.integer = (*texture)->integer;
    return t;
}

CTexturedShader::CTexturedShader(int shaderIndex, const std::u16string& textureName, const std::u16string& meshName)
    : CZorvaShaderGeneric0(shaderIndex, meshName), texture_(FindTexture(textureName))
{
}

void CTexturedShader::Bind(const Matrix&)
{
    // The depth pass binds no texture.
    if (RenderPass != kPassDepth)
        texture_.BindTo(texture_.slot);
}

CMetallic::CMetallic(int shaderIndex, const std::u16string& meshName, const std::array<float, 16>& material,
                     const std::array<float, 4>& placement)
    : CZorvaShaderGeneric0(shaderIndex, meshName), materialBuffer_(3, 80, kVertexMain | kPixelMain)
{
    // The buffer holds 20 floats (80 bytes): the 16 material values, then the placement with its
    // second and fourth values scaled by 0.5625, so 0.8 becomes 0.45.
    std::copy(material.begin(), material.end(), material_);
    material_[16] = placement[0];
    material_[17] = placement[1] * 0.5625f;
    material_[18] = placement[2];
    material_[19] = placement[3] * 0.5625f;
}

void CMetallic::Bind(const Matrix&)
{
    // Uploads the material each time the drawable binds, in every pass it draws in.
    materialBuffer_.Update(material_);
}

SceneView& View()
{
    return g_view;
}

void InitView()
{
    // Eye at z 2 looking 2 units down -z with y up, so the view looks at the origin.
    g_view.view = LookToLH({0, 0, 2, 1}, {0, 0, -2, 0}, {0, 1, 0, 0});
}

void ResizeView(int width, int height)
{
    // Sizes of zero or less count as 1 for the divisions, while the stored width and height keep
    // the given values.
    const float w = static_cast<float>(width > 0 ? width : 1);
    const float h = static_cast<float>(height > 0 ? height : 1);
    constexpr float pi = std::numbers::pi_v<float>;
    g_view.width = width;
    g_view.height = height;
    // 45-degree vertical field, depth range 1 to 20.
    g_view.projection = PerspectiveFovLH(pi / 4.0f, w / h, 1.0f, 20.0f);
    const Float4 eye{-1.1f, 3.985f, 9.734f, 1.0f};
    // The light sits at a fixed point and looks back at the origin with a 20-degree field, aspect
    // 1.15 and depth range 1 to 12.
    g_view.lightViewProjection = LookToLH(eye, {-eye.x, -eye.y, -eye.z, 0}, {0, 1, 0, 0}) *
                                 PerspectiveFovLH(pi / 9.0f, 1.15f, 1.0f, 12.0f);
    // The shorter side over the longer goes on the longer axis: 1600x900 gives ax 0.5625, ay 1.
    if (w < h) {
        g_view.ax = 1.0f;
        g_view.ay = w / h;
    } else {
        g_view.ax = h / w;
        g_view.ay = 1.0f;
    }
    // s is 3.5555556 over the projected x of that point; it shrinks by f when f is below 1, so
    // 2000x900 (ax 0.45, f 0.8) scales s by 0.8 while 1600x900 (f 1) leaves it.
    const Float4 p = Transform({1.7777778f, 0.0f, 1.0f, 1.0f}, g_view.projection);
    float s = 3.5555556f / p.x;
    const float f = g_view.ax * 1.7777778f / g_view.ay;
    if (f < 1.0f)
        s *= f;
    // sy is s times ax over ay, so a wide window shortens it and a tall one lengthens it.
    float sy = s * g_view.ax;
    if (g_view.ay != 1.0f)
        sy /= g_view.ay;
    g_view.s = s;
    g_view.sy = sy;
    g_view.background = Scaling(s, sy, 1.0f);
    // One tile per 256 pixels: 1024x768 gives 4 by 3.
    g_view.tiling[0] = w / 256.0f;
    g_view.tiling[1] = h / 256.0f;
    g_view.tiling[2] = 1.0f;
    g_view.tiling[3] = 1.0f;
}

void ShadowMap::Release()
{
    // Only nonzero names are deleted and both are zeroed, so a second call does nothing.
    if (framebuffer != 0)
        glDeleteFramebuffers(1, &framebuffer);
    if (texture != 0)
        glDeleteTextures(1, &texture);
    framebuffer = texture = 0;
}

void InstallSceneHooks()
{
    DeviceHooks& hooks = DeviceState().hooks;
    hooks.deviceCreated = [] {
        Kernel::CPersistentSingleton& kernel = Kernel::Singleton();
        // Shadows need a loaded config with quality above 0; the choice is fixed for the life of
        // the root.
        const bool shadows = kernel.config && kernel.config->current.quality > 0;
        kernel.sceneRoot.Emplace(shadows);
    };
    hooks.resized = [](int width, int height) {
        ResizeView(width, height);
        Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
        // The shadow map is rebuilt on every resize, sized from the primary display, or the window
        // when the display is unknown.
        if (root != nullptr && root->shadows) {
            const Platform::Rect display =
                Platform::PrimaryDisplayBounds().value_or(Platform::Rect{0, 0, width, height});
            root->CreateShadowMap(display.w, display.h);
        }
    };
    // Releasing frees only the shadow map; the root stays until destroyScene.
    hooks.releasing = [] {
        if (Kernel::CDirect3DSingleton* root = Kernel::SceneRoot(); root != nullptr)
            root->ReleaseShadowMap();
    };
    hooks.destroyScene = [] { Kernel::Singleton().sceneRoot.Reset(); };
}

} // namespace Zorva::Renderer

namespace Zorva::Kernel {

using namespace Renderer;

CDirect3DSingleton* SceneRoot()
{
    CPersistentSingleton* kernel = SingletonPointer();
    // Null while the kernel singleton does not exist, as well as while no root is set.
    return kernel != nullptr ? kernel->sceneRoot.get() : nullptr;
}

CDirect3DSingleton::CDirect3DSingleton(bool shadows_) : shadows(shadows_)
{
    // Samplers: anisotropic wrap, point clamp, the shadow comparison and flat wrap.
    glCreateSamplers(shadows ? 3 : 2, samplers);
    glSamplerParameteri(samplers[0], GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(samplers[0], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(samplers[0], wrap, GL_REPEAT);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glSamplerParameterf(samplers[0], 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, 4.0f);
    glSamplerParameteri(samplers[1], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(samplers[1], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(samplers[1], wrap, GL_CLAMP_TO_EDGE);
    if (shadows) {
        glSamplerParameteri(samplers[2], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(samplers[2], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glSamplerParameteri(samplers[2], wrap, GL_CLAMP_TO_BORDER);
        const float border[4] = {0, 0, 0, 0};
        glSamplerParameterfv(samplers[2], GL_TEXTURE_BORDER_COLOR, border);
        glSamplerParameteri(samplers[2], GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(samplers[2], GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        // The comparison sampler goes on unit 0 with a zero border, so lookups outside the map
        // compare against depth 0.
        glBindSampler(0, samplers[2]);
    }
    glCreateSamplers(1, &samplers[3]);
    glSamplerParameteri(samplers[3], GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glSamplerParameteri(samplers[3], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(samplers[3], wrap, GL_REPEAT);
    // Any sampler left at 0 fails the whole root.
    if (samplers[0] == 0 || samplers[1] == 0 || (shadows && samplers[2] == 0) || samplers[3] == 0)
        throw Exception::Driver3DFailed(E_FAIL, u"Sampler");
    glBindSampler(3, samplers[0]);
    glBindSampler(4, samplers[0]);
    glBindSampler(5, samplers[1]);

    // Rasterizer: solid, back faces culled, front faces clockwise on screen. The upper-left origin
    // keeps GL's window coordinates the way the scene's matrices expect them.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_MULTISAMPLE);

    // Alpha blending of the "set" node: colour by source alpha, alpha written as is.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);

    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_STENCIL_TEST);

    glCreateVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    // One glGetError here catches an error left by any of the state calls before it.
    if (glGetError() != GL_NO_ERROR)
        throw Exception::Driver3DFailed(E_FAIL, u"Rasterizer State");

    // An empty "ghost" mesh fills that name first, and since the store keeps the first entry of a
    // name, a later mesh called "ghost" is refused.
    meshes.Insert(u"ghost", MeshRecord{});
    // The identity base keeps matrixStack.back() valid for every Render.
    matrixStack.push_back(Matrix::Identity());
    ResetBindingCaches();
}

CDirect3DSingleton::~CDirect3DSingleton()
{
    // The world and scene buffer go first, before the programs, samplers, slot buffers and vertex
    // array they draw with are deleted.
    world.reset();
    sceneBuffer.reset();
    ReleaseShadowMap();
    for (auto& [pair, program] : programs_)
        glDeleteProgram(program);
    programs_.clear();
    for (GLuint& s : samplers)
        if (s != 0) {
            glDeleteSamplers(1, &s);
            s = 0;
        }
    for (SlotBuffer& b : constantBuffers)
        if (b.id != 0)
            glDeleteBuffers(1, &b.id);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    ResetBindingCaches();
}

std::uint32_t CDirect3DSingleton::Program(const GpuShader* vs, const GpuShader* ps)
{
    // Programs are cached per pair of shader pointers; a null pixel shader links the vertex stage
    // alone.
    const auto key = std::make_pair(static_cast<const void*>(vs), static_cast<const void*>(ps));
    if (const auto it = programs_.find(key); it != programs_.end())
        return it->second;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs->id);
    if (ps != nullptr)
        glAttachShader(program, ps->id);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // A failed link deletes the program and throws with up to 1023 characters of the log; nothing
    // is cached, so the next call links again.
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw Exception::Driver3DFailed(E_FAIL, u"Link: " + std::u16string(log, log + std::strlen(log)));
    }
    programs_.emplace(key, program);
    return program;
}

void CDirect3DSingleton::CreateShadowMap(int displayWidth, int displayHeight)
{
    // The old map is released first, so after a failure the root has no shadow map.
    ReleaseShadowMap();
    auto map = std::make_unique<ShadowMap>();
    // Each side is chosen on its own: 1600x1200 gives a 1024x2048 map.
    map->width = displayWidth < 1920 ? 1024 : 2048;
    map->height = displayHeight < 1080 ? 1024 : 2048;
    glCreateTextures(GL_TEXTURE_2D, 1, &map->texture);
    glTextureStorage2D(map->texture, 1, GL_DEPTH_COMPONENT32F, map->width, map->height);
    if (map->texture == 0 || glGetError() != GL_NO_ERROR) {
        map->Release();
        throw Exception::Driver3DFailed(E_FAIL, u"Create Depth");
    }
    glCreateFramebuffers(1, &map->framebuffer);
    glNamedFramebufferTexture(map->framebuffer, GL_DEPTH_ATTACHMENT, map->texture, 0);
    // A depth-only framebuffer: no colour buffer is drawn or read.
    glNamedFramebufferDrawBuffer(map->framebuffer, GL_NONE);
    glNamedFramebufferReadBuffer(map->framebuffer, GL_NONE);
    if (glCheckNamedFramebufferStatus(map->framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        map->Release();
        throw Exception::Driver3DFailed(E_FAIL, u"Create Stencil");
    }
    shadowMap = std::move(map);
}

void CDirect3DSingleton::ReleaseShadowMap()
{
    if (shadowMap) {
        shadowMap->Release();
        shadowMap.reset();
    }
}

} // namespace Zorva::Kernel
