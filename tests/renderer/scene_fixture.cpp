/*
 * Gives renderer tests a real window and render thread, fed with the content tools' meshes and
 * shaders and with two textures made in code, and then driven through the loading stages until the
 * world is built. Start fills a bare kernel singleton, installs the hooks and starts the render
 * thread. It then hands over every payload and sets the load stage to 5; the loading-step hook
 * builds the world and moves the stage to 6, which Start waits for. OnRenderThread and that hook
 * share a mutex-guarded work queue, which is drained on the render thread each time the hook runs.
 * TearDown stops the thread before it destroys the window and the kernel.
 */
#include "tests/renderer/scene_fixture.h"

#include "book/world.h"
#include "file/container.h"
#include "gui/pointer.h"
#include "kernel/config.h"
#include "kernel/font_metrics.h"
#include "kernel/load_stage.h"
#include "kernel/strings.h"
#include "renderer/device.h"
#include "renderer/render_thread.h"
#include "renderer/resources.h"
#include "tests/renderer/dds_builder.h"
#include "tools/content-builder/gpu_content.h"

#include <cmath>
#include <mutex>
#include <optional>

namespace Zorva::Testing {

// Draws a 256x256 wood pattern as floats, then writes that level and each box-filtered half-size
// level down to 1x1 into one RGBA byte buffer. For 256 this gives nine levels (256, 128, … 1), one
// after the other, so mips ends at 9.
std::vector<std::uint8_t> MakeWoodDds()
{
    const std::uint32_t size = 256;
    std::vector<std::uint8_t> pixels;
    std::vector<float> level(size * size * 3);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const float fx = static_cast<float>(x) / size, fy = static_cast<float>(y) / size;
            // The rows give six sine bands down the image, and their phase is bent by a second
            // sine across x. The result is mapped to 0..1; for example, at x=0, y=0 both sines are
            // 0, so rings=0.5 and t=0.875.
            const float rings = 0.5f + 0.5f * std::sin(2 * 3.14159265f * (fy * 6 + 0.3f * std::sin(2 * 3.14159265f * fx)));
            // This keeps the brightness between 0.75 and 1, so the grain darkens a pixel by at
            // most a quarter.
            const float t = 0.75f + 0.25f * rings;
            float* p = &level[(y * size + x) * 3];
            // Because the channels keep fixed ratios, red > green > blue for every t, and the
            // render test's wood check relies on that order.
            p[0] = 0.78f * t;
            p[1] = 0.50f * t;
            p[2] = 0.26f * t;
        }
    std::uint32_t w = size, mips = 0;
    while (true) {
        // Each channel is scaled to 0..255 and rounded, and an opaque alpha byte follows the three
        // colour bytes.
        for (std::uint32_t i = 0; i < w * w; ++i) {
            for (int c = 0; c < 3; ++c)
                pixels.push_back(static_cast<std::uint8_t>(std::lround(level[i * 3 + static_cast<std::uint32_t>(c)] * 255)));
            pixels.push_back(255);
        }
        ++mips;
        // The check comes after the level is written, so the 1x1 level is included before the loop
        // stops.
        if (w == 1)
            break;
        // Each output pixel averages the 2x2 block at (2x, 2y). Since 256 is a power of two, w
        // stays even until it reaches 1.
        std::vector<float> next((w / 2) * (w / 2) * 3);
        for (std::uint32_t y = 0; y < w / 2; ++y)
            for (std::uint32_t x = 0; x < w / 2; ++x)
                for (std::uint32_t c = 0; c < 3; ++c)
                    next[(y * (w / 2) + x) * 3 + c] =
                        (level[((2 * y) * w + 2 * x) * 3 + c] + level[((2 * y) * w + 2 * x + 1) * 3 + c] +
                         level[((2 * y + 1) * w + 2 * x) * 3 + c] + level[((2 * y + 1) * w + 2 * x + 1) * 3 + c]) / 4;
        level = std::move(next);
        w /= 2;
    }
    // Width, height and level count go with the format code as given, and the buffer holds every
    // level in order, largest first.
    return MakeDds({size, size, mips, 29}, pixels);
}

std::vector<std::uint8_t> MakeBlockFontDds()
{
    // Every texel is 255 in all four channels, so any glyph rectangle samples a solid opaque
    // block.
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 255);
    return MakeDds({16, 16, 1, 28}, pixels);
}

namespace {

// A payload of the staged resource tree, when the content has been built.
std::optional<std::vector<std::uint8_t>> StagedPayload(const std::string& relative)
{
    // A missing file shows up as an error code and gives nullopt, so the caller falls back to a
    // texture made in code.
    const std::filesystem::path path = std::filesystem::path(ZORVA_STAGE_DIR) / "Res" / relative;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    std::vector<std::uint8_t> raw, payload;
    // A true result from the container reader is taken as failure here.
    if (File::ReadContainerImage(Utf8ToWide(path.string()), size, raw))
        return std::nullopt;
    File::DecompressContainer(raw, payload);
    return payload;
}

// Gives every code from space up to 0x4FF the same glyph: the same atlas origin, size and advance.
// Space gets zero width, so it advances without drawing, and every other character draws as a
// solid block from the white atlas.
void FillBlockFont(Kernel::CFontMetrics& font)
{
    font.lineHeight = 0.12f;
    for (char16_t c = 32; c < 0x500; ++c) {
        Kernel::Glyph g;
        g.rect[0] = 0.25f;
        g.rect[1] = 0.25f;
        g.rect[2] = c == u' ' ? 0.0f : 0.04f;
        g.rect[3] = 0.07f;
        g.advance = 0.05f;
        font.glyphs[static_cast<std::uint16_t>(c)] = g;
    }
}

// Work for the render thread, run by its frame step.
std::mutex g_workMutex;
// OnRenderThread fills this from the test thread and RunQueuedWork drains it on the render thread;
// g_workMutex guards both sides.
std::vector<std::function<void()>> g_work;

// Swaps the queue out under the lock and runs it outside the lock. Work that queues more work does
// not deadlock, and the new items wait for the next call.
void RunQueuedWork()
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(g_workMutex);
        work.swap(g_work);
    }
    for (auto& w : work)
        w();
}

} // namespace

bool SceneFixture::OnRenderThread(std::function<void()> work)
{
    // The flag is shared, so it outlives this call if WaitFor times out and the work still runs
    // later.
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(g_workMutex);
        g_work.push_back([work = std::move(work), done] {
            // The destructor sets the flag while the work returns or unwinds, so the waiter is
            // woken whether or not the work threw.
            struct Mark {
                std::shared_ptr<std::atomic<bool>> flag;
                ~Mark() { flag->store(true); }
            } mark{done};
            work();
        });
    }
    // The work runs in the frame step: once running, a frame comes only when asked for.
    Renderer::RequestFrame();
    // Polls every 5 ms for up to 30 s; false means the work had not finished within that time.
    return WaitFor([&] { return done->load(); }, std::chrono::seconds(30), std::chrono::milliseconds(5));
}

void SceneFixture::Start(std::uint32_t quality)
{
    ASSERT_TRUE(display_.Ok());
    // The kernel pieces are emplaced one by one, and each one that the render thread uses exists
    // before renderThread->Start below.
    kernel_ = std::make_unique<Kernel::CPersistentSingleton>(Kernel::CPersistentSingleton::Bare{});
    kernel_->config.Emplace();
    // Both current and pending are set to the same level, so no quality change is waiting.
    kernel_->config->current.quality = quality;
    kernel_->config->pending.quality = quality;
    kernel_->fontMetrics.Emplace();
    FillBlockFont(*kernel_->fontMetrics);
    kernel_->renderThread.Emplace();

    ASSERT_TRUE(Platform::StartVideo());
    const auto bounds = Platform::PrimaryDisplayBounds();
    ASSERT_TRUE(bounds.has_value());
    ASSERT_TRUE(window_.Create("Glimmerpen", *bounds));
    // The window is handed to the device before the render thread starts, so the device finds it
    // on its first use.
    Renderer::DeviceState().window = &window_;
    Renderer::InstallSceneHooks();
    // The confine hook only stores zero in both pointer coordinates.
    Renderer::DeviceState().hooks.confinePointer = [] {
        GUI::CrayonX.store(0.0f);
        GUI::CrayonY.store(0.0f);
    };
    Book::InstallSceneFactories();
    // At stage 5 the hook builds the world and advances to 6; every call drains the queued work,
    // which is how OnRenderThread's work gets run.
    Renderer::GetFrameHooks().loadingStep = [](std::uint32_t stage) {
        if (stage == 5) {
            Renderer::BuildWorldStep();
            LoadStage.store(6);
        }
        RunQueuedWork();
    };
    // Stage 0 is set before the thread starts, so the hook cannot build the world before the
    // payloads arrive.
    LoadStage.store(0);
    kernel_->renderThread->Start();
    window_.Show();
    // Payloads are handed over only once the upload queue accepts them.
    ASSERT_TRUE(WaitFor([] { return Renderer::CUploadQueue::Instance().Accepting(); }, std::chrono::seconds(20)));

    // What the boot stages would have loaded.
    const char* level = quality == 0 ? "Lvl9" : quality == 1 ? "LvlMedium" : "Lvl10";
    // Each mesh is named by its file name up to the first dot, so for example "frame.mesh" becomes
    // "frame".
    for (const Tools::GpuResource& r : Tools::MeshResources())
        Renderer::HandleMeshPayload(Utf8ToWide(r.fileName.substr(0, r.fileName.find('.'))), r.payload.data(), r.payload.size());
    // Only shaders in Boot2/<level> are taken: quality 0 uses Lvl9, 1 uses LvlMedium and any other
    // value uses Lvl10.
    for (const Tools::GpuResource& r : Tools::ShaderResources(ZORVA_SOURCE_DIR "/content/shaders")) {
        if (r.folder != std::string("Boot2/") + level)
            continue;
        const std::u16string name = Utf8ToWide(r.fileName.substr(0, r.fileName.find('.')));
        // The extension chooses the kind: .zorva-vsil is a vertex shader, and every other file is
        // handed over as a pixel shader.
        if (r.fileName.ends_with(".zorva-vsil"))
            Renderer::HandleVertexShaderPayload(name, r.payload.data(), r.payload.size());
        else
            Renderer::HandlePixelShaderPayload(name, r.payload.data(), r.payload.size());
    }
    // The real wood of the quality level when the content is staged.
    const auto wood = StagedPayload(std::string("Boot2/") + level + "/wood.zorva-tex").value_or(MakeWoodDds());
    // Uses the staged texture when the content has been built, and otherwise the wood made in
    // code.
    Renderer::HandleTexturePayload(u"wood", wood.data(), wood.size());
    const auto font = MakeBlockFontDds();
    Renderer::HandleTexturePayload(u"dialog_font", font.data(), font.size());
    // The stage is raised to 5 only after every payload is handed over, so the world is built with
    // all of them.
    LoadStage.store(5);
    ASSERT_TRUE(WaitFor([] { return LoadStage.load() == 6; }, std::chrono::seconds(20)));
    // Three more frames are drawn after the build, so the new world is on screen before the tests
    // look.
    ASSERT_TRUE(WaitFrames(3));
}

// Each round reads the frame counter, asks for one frame and waits until the counter reaches one
// more. For example, at 10 the target is 11. Returns false at the first 30 s timeout.
bool SceneFixture::WaitFrames(std::uint64_t frames)
{
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint64_t target = Renderer::Statistics().frames.load() + 1;
        Renderer::RequestFrame();
        if (!WaitFor([&] { return Renderer::Statistics().frames.load() >= target; }, std::chrono::seconds(30)))
            return false;
    }
    return true;
}

// The quit is posted and the thread awaited before the window and kernel go, so the thread never
// uses them after they are destroyed. This also runs when Start stopped early with kernel_ or its
// render thread unset.
void SceneFixture::TearDown()
{
    if (kernel_ && kernel_->renderThread) {
        kernel_->renderThread->Post(Renderer::kQuit);
        kernel_->renderThread->WaitUntilStopped();
    }
    window_.Destroy();
    kernel_.reset();
    // Video is stopped last, after the window that used it is destroyed.
    Platform::StopVideo();
}

} // namespace Zorva::Testing
