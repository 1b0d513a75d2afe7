// A real window and render thread in the test process, fed with the renderer's own meshes and
// shaders and with small textures made here, driven through the loading stages the world needs.
#pragma once

#include "kernel/persistent_singleton.h"
#include "platform/main_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Zorva::Testing {

class SceneFixture : public ::testing::Test {
protected:
    // Starts the device at the quality level and builds the world.
    void Start(std::uint32_t quality);
    void TearDown() override;
    // Asks the render thread for this many more frames, one after the other, and waits for them.
    bool WaitFrames(std::uint64_t frames);
    // Runs the work in the render thread's next frame step and waits for it; false when the
    // frame did not come. What the work throws is reported there.
    bool OnRenderThread(std::function<void()> work);

    PrivateHome home_;
    PrivateDisplay display_;
    std::unique_ptr<Kernel::CPersistentSingleton> kernel_;
    Platform::MainWindow window_;
};

// A warm wood texture (sRGB, full mip chain) as a DDS file.
std::vector<std::uint8_t> MakeWoodDds();
// A font atlas whose glyphs are solid blocks.
std::vector<std::uint8_t> MakeBlockFontDds();

} // namespace Zorva::Testing
