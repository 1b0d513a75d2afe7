// The print snapshot drawn for real: a picture whose region map is 1000 x 800 gives a 1000 x 800
// bitmap whatever the screen, with the palette's colours and black outlines, and the print task
// takes it to the printer; a temporary folder that cannot be written or a full disk ends the
// print at once with no file left and the pointer untouched.
#include "file/content_store.h"
#include "file/current_art.h"
#include "kernel/folders.h"
#include "kernel/load_stage.h"
#include "kernel/strings.h"
#include "kernel/thread.h"
#include "platform/bitmap_file.h"
#include "platform/raw_file.h"
#include "print/print_flow.h"
#include "print/sketch.h"
#include "renderer/gl.h"
#include "renderer/render_thread.h"
#include "tests/renderer/dds_builder.h"
#include "tests/renderer/scene_fixture.h"
#include "tests/support/print_scheduler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace Zorva::Testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t kMapWidth = 1000, kMapHeight = 800;
constexpr std::uint32_t kOutlineRow = 600;

// Region 1 in the top-left quarter, 3 below it, 2 on the right; region 0 (the outline) down the
// middle; a line of full outline coverage across region 2 at kOutlineRow.
std::uint16_t RegionTexel(std::uint32_t x, std::uint32_t y)
{
    if (x >= kMapWidth / 2 - 4 && x < kMapWidth / 2 + 4)
        return 0;
    if (x >= kMapWidth / 2)
        return y == kOutlineRow ? (2 << 4) | 15 : 2 << 4;
    return y < kMapHeight / 2 ? 1 << 4 : 3 << 4;
}

std::vector<std::uint8_t> RegionMap()
{
    std::vector<std::uint8_t> texels;
    for (std::uint32_t y = 0; y < kMapHeight; ++y)
        for (std::uint32_t x = 0; x < kMapWidth; ++x) {
            const std::uint16_t t = RegionTexel(x, y);
            texels.push_back(static_cast<std::uint8_t>(t));
            texels.push_back(static_cast<std::uint8_t>(t >> 8));
        }
    return MakeDds({kMapWidth, kMapHeight, 1, 57 /* R16_UINT */}, texels);
}

class Snapshot : public SceneFixture {
protected:
    void SetUp() override
    {
        Print::CPrintTasks::Instance().Reopen();
        Print::TakePrintOutcome();
        Print::GetPrintHooks().desktopPointer = [this](bool toDesktop) {
            std::lock_guard lock(mutex_);
            pointerCalls_.push_back(toDesktop);
        };
        Start(1);
        kernel_->pool.Emplace(1u);
        kernel_->temporaryFolder.Emplace();
        kernel_->contentStore.Emplace();
        kernel_->currentArt.Emplace();
        kernel_->contentStore->AddPicture(u"meadow", File::ArtRecord{});
        kernel_->currentArt->current = kernel_->contentStore->FindPicture(u"meadow");

        const auto map = RegionMap();
        ASSERT_EQ(Renderer::CreateArtTexture(u"meadow", map.data(), map.size()), S_OK);
        const auto ghost = MakeDds({1, 1, 1, 28}, {0, 0, 0, 0});
        Renderer::HandleTexturePayload(u"ghost", ghost.data(), ghost.size());
        // The colouring page's palette map as the print page leaves it: entry 0 black.
        Renderer::CUploadQueue::Instance().Push([](Kernel::CDirect3DSingleton& root) {
            std::vector<std::uint8_t> entries(4096 * 4, 255);
            const std::uint8_t colours[4][4] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}};
            std::memcpy(entries.data(), colours, sizeof colours);
            GLuint id = 0;
            glCreateTextures(GL_TEXTURE_1D, 1, &id);
            glTextureStorage1D(id, 1, GL_RGBA8, 4096);
            glTextureSubImage1D(id, 0, 0, 4096, GL_RGBA, GL_UNSIGNED_BYTE, entries.data());
            root.textures.Insert(u":palette", std::make_shared<Renderer::GpuTexture>(id, GL_TEXTURE_1D, 4096, 1));
        });
        LoadStage.store(kStageRunning);
        ASSERT_TRUE(WaitFrames(2));
        picture_ = fs::path(WideToUtf8(kernel_->temporaryFolder->Path())) / "art.$$$";
    }

    void TearDown() override
    {
        // The drawable's buffers go on the thread that owns the device.
        Renderer::CUploadQueue::Instance().Push([this](Kernel::CDirect3DSingleton&) { sketch_.reset(); });
        WaitFrames(2);
        kernel_->pool.Reset();
        SceneFixture::TearDown();
        Print::GetPrintHooks().desktopPointer = nullptr;
    }

    // Attaches the snapshot for one frame, as the print page does, and waits for the print's end.
    Print::PrintOutcome TakeSnapshot()
    {
        Renderer::CUploadQueue::Instance().Push([this](Kernel::CDirect3DSingleton& root) {
            if (!sketch_)
                sketch_ = std::make_unique<Renderer::CSketch>();
            root.Add(sketch_.get());
        });
        Print::PrintOutcome outcome = Print::PrintOutcome::None;
        EXPECT_TRUE(WaitFor([&] { return (outcome = Print::TakePrintOutcome()) != Print::PrintOutcome::None; }, 60s));
        // The snapshot left the scene after its one frame.
        EXPECT_TRUE(WaitFrames(1));
        EXPECT_TRUE(std::find(Kernel::SceneRoot()->Children().begin(), Kernel::SceneRoot()->Children().end(),
                              sketch_.get()) == Kernel::SceneRoot()->Children().end());
        return outcome;
    }

    std::vector<bool> PointerCalls()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(pointerCalls_, {});
    }

    std::unique_ptr<Renderer::CSketch> sketch_;
    fs::path picture_;
    std::mutex mutex_;
    std::vector<bool> pointerCalls_;
};

TEST_F(Snapshot, SavesThePictureAtItsRegionMapsSizeAndPrintsIt)
{
    PrivatePrintScheduler scheduler;
    ASSERT_TRUE(scheduler.Ok());
    EXPECT_EQ(TakeSnapshot(), Print::PrintOutcome::Printed);
    EXPECT_EQ(PointerCalls(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(Print::PrintInProgress.load());
    EXPECT_EQ(scheduler.EndedJobs().size(), 1u);

    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(Platform::ReadWholeFile(picture_.string(), bytes), 0);
    Platform::Bitmap saved;
    ASSERT_TRUE(Platform::DecodeBitmap(bytes.data(), bytes.size(), saved));
    EXPECT_EQ(saved.width, kMapWidth);
    EXPECT_EQ(saved.height, kMapHeight);
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &saved.rgb[(static_cast<size_t>(y) * saved.width + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const struct {
        const char* what;
        std::uint32_t x, y;
        std::array<int, 3> rgb;
    } samples[] = {
        {"region 1, top left", 100, 100, {255, 0, 0}},     {"region 3, bottom left", 100, 700, {0, 255, 0}},
        {"region 2, right", 800, 100, {0, 0, 255}},        {"the outline region", kMapWidth / 2, 400, {0, 0, 0}},
        {"full outline coverage", 800, kOutlineRow, {0, 0, 0}}, {"the corner pixels", 0, 0, {255, 0, 0}},
        {"the last pixel", kMapWidth - 1, kMapHeight - 1, {0, 0, 255}},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(at(s.x, s.y), s.rgb);
    }
    // Every pixel comes from its own texel: the outline band is exactly 8 pixels wide.
    for (std::uint32_t x = kMapWidth / 2 - 6; x < kMapWidth / 2 + 6; ++x) {
        const bool outline = x >= kMapWidth / 2 - 4 && x < kMapWidth / 2 + 4;
        EXPECT_EQ(at(x, 300) == (std::array<int, 3>{0, 0, 0}), outline) << x;
    }

    // A second print writes the file again and sends a second job.
    ASSERT_TRUE(Platform::RemoveFile(picture_.string()) == 0);
    EXPECT_EQ(TakeSnapshot(), Print::PrintOutcome::Printed);
    EXPECT_TRUE(fs::exists(picture_));
    EXPECT_EQ(scheduler.EndedJobs().size(), 2u);
}

TEST_F(Snapshot, AFailedSaveEndsThePrintWithNoFileLeft)
{
    const fs::path folder = picture_.parent_path();
    const struct {
        const char* what;
        std::function<void()> arrange, restore;
    } cases[] = {
        {"a full disk", [&] { fs::create_symlink("/dev/full", picture_); }, [] {}},
        {"a temporary folder that cannot be written",
         [&] {
             fs::remove_all(folder);
             std::ofstream(folder) << "in the way";
         },
         [&] {
             fs::remove(folder);
             fs::create_directory(folder);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_EQ(TakeSnapshot(), Print::PrintOutcome::Failed);
        // No task: the pointer was never given away, nothing is printing.
        EXPECT_TRUE(PointerCalls().empty());
        EXPECT_FALSE(Print::PrintInProgress.load());
        EXPECT_FALSE(fs::exists(fs::symlink_status(picture_)));
        c.restore();
    }
}

} // namespace
} // namespace Zorva::Testing
