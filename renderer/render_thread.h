// The render thread: it alone touches OpenGL. Other threads post small commands; before every
// frame the queued commands run; a frame is the frame-move step (loading stages, the frame
// channel), the depth, off-screen and main passes, and the present.
//
// Frames are drawn only when the picture would change: after a command, when another thread asks
// (RequestFrame: the pointer moved), and while something moves (a running interpolation, the busy
// ring: Kernel::KeepMoving). They are paced to the display's refresh rate. Otherwise the thread
// sleeps until one of those, or a timer (WakeAt), comes. While loading, frames follow the loading
// page's own pacing. A drawable that changes slowly on its own (the outlines' colour cycle) is
// drawn again alone over the last frame (RedrawAlone), at a rate that keeps its cost small.
#pragma once

#include "kernel/thread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace Zorva::Renderer {

class CZorvaShaderGeneric0;

enum RenderCommand : std::uint32_t {
    kFrame = 0,
    kQuit = 1,
    kSizeChanged = 2,
    kToggleFullScreen = 3,
    kApplySettings = 4,
    kPointerDown = 6,
    kPointerUp = 7,
    kWork = 8, // a piece of work another thread hands over (PostWork)
};

// What the higher subsystems plug into the frame. Every hook may be empty.
struct FrameHooks {
    // The loading sequence's part of the frame-move step for the stage read before the upload
    // queue was drained.
    std::function<void(std::uint32_t stage)> loadingStep;
    // While loading: waits up to `seconds` for the workers to move the stage on; returns at once
    // at a stage the frame step itself moves on.
    std::function<void(std::uint32_t stage, double seconds)> awaitLoading;
    // The first time the world is built: the sound setting reaches the audio engine.
    std::function<void()> applyMuteSetting;
    // Press feedback of the pointer (before the press channel), release feedback (before the
    // release channel) and what follows a release.
    std::function<void()> pointerDown, pointerUp, afterRelease;
    // A press or release that carries where the pointer was when the button changed: the controls
    // see that place from before the feedback until the channel has run (placed false: no more).
    std::function<void(bool placed, float x, float y)> pointerAt;
    // Quit while nothing failed: keep the child's colouring.
    std::function<void()> commitColours;
    // While running, before each frame: free unpacked pixels of pictures not shown.
    std::function<void()> trimPictures;
    // While running, before each frame: colours changed a while ago go to the disk.
    std::function<void()> saveWhenDue;
    // After the first off-screen pass of a run: show the current picture.
    std::function<void()> firstRunningFrame;
    // After the main pass.
    std::function<void()> afterMainPass;
};
FrameHooks& GetFrameHooks();

// Any thread: the picture on the screen would change (the pointer moved, a key showed the parent's
// buttons, a worker finished something a page shows). A frame follows as soon as the display can
// show one.
void RequestFrame();
// Render thread: something is due at `frameTime` (seconds of the frame clock), such as the periodic
// save of the colours; the thread wakes then and runs what comes before a frame (a frame is drawn
// only when one is wanted).
void WakeAt(double frameTime);
// Render thread, from a drawable's main pass: the drawable changes slowly by itself while nothing
// else moves. Unless something else asks for a frame, it alone is drawn again, as this pass drew
// it, over the last frame.
void RedrawAlone(CZorvaShaderGeneric0& drawable);

// Counters for the benchmark: frames drawn and the render thread's processor time. Written by the
// render thread, read when it quits.
struct FrameStatistics {
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> cpuNanoseconds{0};
    // Frames that drew one drawable alone over the last frame (counted in frames too).
    std::atomic<std::uint64_t> aloneFrames{0};
    std::atomic<std::uint64_t> aloneCpuNanoseconds{0};
    std::atomic<double> runningAt{-1.0};       // frame clock when loading reached the running stage
    std::atomic<std::uint64_t> loadingFrames{0}; // frames that showed the loading page
    std::atomic<double> loadingFrom{-1.0};     // frame clock of the first of them
    std::atomic<double> loadingUntil{-1.0};    // and of the last
    // The steady clock (seconds) when the first running frame had been presented.
    std::atomic<double> firstRunningPresented{-1.0};
    // Frames and processor time counted per page; the pages say which one is shown.
    static constexpr std::size_t kPages = 8;
    std::atomic<std::uint32_t> page{0};
    std::array<std::atomic<std::uint64_t>, kPages> pageFrames{};
    std::array<std::atomic<std::uint64_t>, kPages> pageCpuNanoseconds{};
    // Presses that changed a colour: how many frames each took to reach the screen (1 = the next).
    std::atomic<std::uint64_t> presses{0}, pressFrames{0}, pressFramesMost{0};
    // Where a start spends its time: the steady clock (seconds) when the frame step first saw each
    // loading stage, and the render thread's seconds in that stage's loading step.
    static constexpr std::size_t kStages = 15;
    std::array<std::atomic<double>, kStages> stageSeen{};
    std::array<std::atomic<double>, kStages> stageStepSeconds{};
    std::atomic<double> deviceReady{-1.0}; // steady clock when the device existed
    std::atomic<double> processorAtRunning{-1.0}; // the process's processor seconds by the first running frame
};
FrameStatistics& Statistics();
// With ZORVA_STATS_FILE set, the figures are written there when the render thread quits.
void WriteStatistics();
// With ZORVA_TEST_FRAMES set, one line is rewritten there after every present, for tests and
// benchmarks that watch the loop while it runs: the frames presented, those that drew one drawable
// alone, the render thread's processor nanoseconds in frames, and 1 when the loop has come to rest
// (it waits and no frame is wanted: only a change brings the next one), else 0.
void WriteFrameCount(bool resting = false);

class CRendererThread : public Thread::CThread {
public:
    CRendererThread();
    ~CRendererThread() override;

    // From any thread; from the render thread itself the command runs at once. A frame follows
    // every command.
    void Post(std::uint32_t command);
    // A press or release with the pointer's place (scene units) at the moment the button changed,
    // so the controls see the press where it happened however far the pointer has moved since.
    void PostPointer(std::uint32_t command, float x, float y);
    // Work for the render thread, run between frames like a command (at once from the render
    // thread itself): what a worker finished and the pages must take up.
    void PostWork(std::function<void()> work);
    // Serialises the window's destruction against the device's shutdown.
    std::mutex& WindowMutex() { return mutexA_; }
    // Blocks until the thread has run Quit or ended.
    void WaitUntilStopped();
    bool Stopped() const { return stopped_.load(); }

protected:
    void Run() override;

private:
    struct Queued {
        std::uint32_t command = kFrame;
        bool placed = false;
        float x = 0, y = 0;
        std::function<void()> work;
    };
    void Enqueue(Queued item);
    void Execute(const Queued& item);
    // Wakes the loop if it sleeps (RequestFrame).
    void Wake();
    // When the loop must next run (steady clock seconds; now when a frame or a timer is due).
    double NextWake(double now) const;
    // The loop woke with no command: what is due runs.
    void Tick();
    bool FreeRunning() const;
    bool Visible() const;
    // The earliest time the next frame may begin.
    double FrameDue() const;
    void OneFrame();
    // Draws the drawable registered with RedrawAlone over the last frame.
    void AloneFrame();
    void CountFrame(std::uint64_t cpuStart, std::uint32_t stage);
    void Present();
    // No frame has been drawn yet since the loading pass began.
    bool FirstOfLoadingPass() const;
    // When the next loading frame may be drawn (steady clock seconds).
    double NextLoadingFrame() const;
    void MarkStopped();

    std::mutex mutexA_;
    std::atomic<std::uint64_t> threadId_{0};
    std::mutex mutexB_;
    std::deque<Queued> queue_;
    // The loop waits here for commands, frame requests and timers.
    std::condition_variable wake_;
    // The loop is about to wait or waits: a request must wake it (any thread reads).
    std::atomic<bool> sleeping_{false};
    std::atomic<bool> stopped_{false};
    std::mutex stopMutex_;
    std::condition_variable stopCondition_;
    // Render thread: when the last frame began, the timer of WakeAt (steady clock seconds; 0 none),
    // and when the drawable of RedrawAlone is due again.
    double lastFrameBegin_ = 0.0;
    double timerDue_ = 0.0;
    double aloneDue_ = 0.0;
    // Render thread: the process's processor seconds that the last alone frame cost.
    double aloneCost_ = 0.0;
    // Render thread: when the last loading frame began (steady clock seconds).
    double lastLoadingFrame_ = 0.0;
    // Render thread: how long the last loading frame took to draw and present, and the stage last
    // seen by the frame loop with the time it was first seen.
    double lastLoadingFrameSeconds_ = 0.0;
    std::uint32_t loadingStageSeen_ = ~0u;
    double loadingStageSince_ = 0.0;
    // Render thread: when the loading pass began (the start, or a replay after a device rebuild).
    double loadingSince_ = 0.0;
    bool quit_ = false;

    friend void RequestFrame();
    friend void WakeAt(double);
    friend void RedrawAlone(CZorvaShaderGeneric0&);
};

// The frame-move step: called by the frame.
void ZorvaOnFrameMove();
// The frame-move step's work at stage 5 (create the world) and 10 (create the page set), for the
// loading sequence to call. The world and the pages come from these factories.
void BuildWorldStep();
void BuildPagesStep();
struct SceneFactories {
    std::function<void()> createWorld;  // makes the world and adds it to the root
    std::function<void()> createPages;  // makes the page set into the world
};
SceneFactories& GetSceneFactories();

} // namespace Zorva::Renderer
