#include "renderer/render_thread.h"

#include "kernel/config.h"
#include "kernel/events.h"
#include "kernel/exceptions.h"
#include "kernel/font_metrics.h"
#include "kernel/load_stage.h"
#include "kernel/persistent_singleton.h"
#include "platform/beep.h"
#include "renderer/device.h"
#include "renderer/gl.h"
#include "renderer/scene.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <time.h>

namespace Zorva::Renderer {
namespace {

// The loading page is drawn at most at this rate: the workers get the processor, and a stage that
// the workers complete still reaches the frame step at once (it waits on the stage, not on a clock).
constexpr double kLoadingFramePeriod = 1.0 / 30.0;
// The share of the loading time that drawing the loading page may take: on a software rasteriser a
// frame of it costs as much as unpacking a dozen files.
constexpr double kLoadingFrameShare = 0.25;
// How long a new stage must last before the loading page is drawn for it: the frame step's own
// stages and the merge follow each other within milliseconds, and a frame between them only delays
// the first page.
constexpr double kLoadingStageSettle = 0.1;
// A load shorter than this shows no loading page at all: the page would flash by for a frame, and
// drawing it delays the first page by as much.
constexpr double kLoadingPageDelay = 0.5;
// While loading and nothing can be seen, a frame waits this long for the workers to move on.
constexpr double kInvisibleLoadingWait = 0.032;
// A drawable that changes by itself while nothing else moves (the outlines' colour cycle) is drawn
// again at most this often, and takes at most this share of one processor: on a software
// rasteriser a frame of it costs tens of milliseconds.
constexpr double kAlonePeriod = 0.1;
constexpr double kAloneShare = 0.12;
// No wake-up is due.
constexpr double kNever = std::numeric_limits<double>::infinity();

FrameHooks g_hooks;
SceneFactories g_factories;
FrameStatistics g_statistics;
std::atomic<bool> g_pagesShown{false};
bool g_firstWorld = true;
// Any thread asks for a frame here; the render thread clears it when it begins one.
std::atomic<bool> g_frameWanted{false};
std::atomic<CRendererThread*> g_thread{nullptr};
// The drawable of RedrawAlone and how the main pass drew it: render thread only.
struct AloneDrawable {
    CZorvaShaderGeneric0* drawable = nullptr;
    Matrix parent;
    bool blend = false;
    bool seen = false; // the frame under way drew it
};
AloneDrawable g_alone;

std::uint64_t CurrentThreadKey()
{
    thread_local const std::uint64_t key = std::hash<std::thread::id>{}(std::this_thread::get_id()) | 1u;
    return key;
}

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint64_t ThreadCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

// The whole process's: a software rasteriser draws on threads of its own.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void RenderStep()
{
    if (!KeepWorking())
        return;
    if (LoadStage.load() < kStageWorld) {
        CDeviceState& s = DeviceState();
        glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
    if (root == nullptr)
        return;
    CDeviceState& s = DeviceState();
    if (root->shadowMap) {
        for (GLuint unit = 0; unit < 3; ++unit)
            glBindTextureUnit(unit, 0);
        RenderPass = kPassDepth;
        glBindFramebuffer(GL_FRAMEBUFFER, root->shadowMap->framebuffer);
        glViewport(0, 0, root->shadowMap->width, root->shadowMap->height);
        glDepthMask(GL_TRUE);
        glClearDepthf(1.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        root->Render();
    }
    if (LoadStage.load() == kStageRunning) {
        RenderPass = kPassOffscreen;
        root->Render();
        root->Prune();
        if (!g_pagesShown.exchange(true) && g_hooks.firstRunningFrame)
            g_hooks.firstRunningFrame();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glViewport(0, 0, s.width, s.height);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (root->shadowMap)
        glBindTextureUnit(0, root->shadowMap->texture);
    RenderPass = kPassMain;
    g_alone.seen = false;
    root->Render();
    // A drawable this frame did not draw is not drawn alone either.
    if (!g_alone.seen)
        g_alone.drawable = nullptr;
    if (g_hooks.afterMainPass)
        g_hooks.afterMainPass();
}

} // namespace

FrameHooks& GetFrameHooks()
{
    return g_hooks;
}

SceneFactories& GetSceneFactories()
{
    return g_factories;
}

FrameStatistics& Statistics()
{
    return g_statistics;
}

void RequestFrame()
{
    g_frameWanted.store(true);
    if (CRendererThread* thread = g_thread.load(); thread != nullptr)
        thread->Wake();
}

void WakeAt(double frameTime)
{
    CRendererThread* thread = g_thread.load();
    if (thread == nullptr)
        return;
    const double at = SteadySeconds() + std::max(0.0, frameTime - ClockTime());
    if (thread->timerDue_ == 0.0 || at < thread->timerDue_)
        thread->timerDue_ = at;
}

void RedrawAlone(CZorvaShaderGeneric0& drawable)
{
    Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
    if (RenderPass != kPassMain || root == nullptr || root->matrixStack.empty())
        return;
    g_alone = {&drawable, root->matrixStack.back(), glIsEnabled(GL_BLEND) == GL_TRUE, true};
}

CRendererThread::CRendererThread()
{
    g_thread.store(this);
}

CRendererThread::~CRendererThread()
{
    Join();
    g_thread.store(nullptr);
}

void CRendererThread::Post(std::uint32_t command)
{
    Enqueue({command, false, 0, 0, {}});
}

void CRendererThread::PostPointer(std::uint32_t command, float x, float y)
{
    Enqueue({command, true, x, y, {}});
}

void CRendererThread::PostWork(std::function<void()> work)
{
    Enqueue({kWork, false, 0, 0, std::move(work)});
}

void CRendererThread::Enqueue(Queued item)
{
    if (threadId_.load() == CurrentThreadKey()) {
        Execute(item);
        g_frameWanted.store(true);
        return;
    }
    {
        std::lock_guard lock(mutexB_);
        queue_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void CRendererThread::Wake()
{
    // The loop announces its sleep before it looks at the requests a last time, so a request
    // that finds no sleeper is seen by that look.
    if (!sleeping_.load())
        return;
    {
        std::lock_guard lock(mutexB_);
    }
    wake_.notify_one();
}

void CRendererThread::WaitUntilStopped()
{
    std::unique_lock lock(stopMutex_);
    stopCondition_.wait(lock, [this] { return stopped_.load() || !Attached(); });
}

void CRendererThread::MarkStopped()
{
    {
        std::lock_guard lock(stopMutex_);
        stopped_.store(true);
    }
    stopCondition_.notify_all();
}

void CRendererThread::Run()
{
    struct StopGuard {
        CRendererThread* self;
        ~StopGuard() { self->MarkStopped(); }
    } guard{this};
    threadId_.store(CurrentThreadKey());
    CDeviceState& s = DeviceState();
    InitView();
    HRESULT hr = kErrCreatingDevice;
    if (s.window != nullptr && s.window->MakeCurrent()) {
        s.contextReady = true;
        hr = ChangeDevice(InitialSettings(), true);
        g_statistics.deviceReady.store(SteadySeconds());
    }
    if (Failed(hr)) {
        ReportException(6, 0, hr, u"Create Device", SelectText(Texts::Msg3DSubsystem));
        if (s.hooks.waitForLoading)
            s.hooks.waitForLoading();
        SetDeviceSettings(std::nullopt);
        CloseMainWindow();
        if (s.window != nullptr)
            s.window->ReleaseCurrent();
        return;
    }
    for (;;) {
        Queued item;
        bool command = false;
        {
            std::unique_lock lock(mutexB_);
            for (;;) {
                if (!queue_.empty()) {
                    item = std::move(queue_.front());
                    queue_.pop_front();
                    command = true;
                    break;
                }
                if (NextWake(SteadySeconds()) <= SteadySeconds())
                    break;
                sleeping_.store(true);
                const double now = SteadySeconds();
                const double at = NextWake(now);
                if (at > now) {
                    // Nothing moves: only a request, a command or a timer brings the next frame.
                    if (!g_frameWanted.load())
                        WriteFrameCount(true);
                    if (at == kNever)
                        wake_.wait(lock);
                    else
                        wake_.wait_for(lock, std::chrono::duration<double>(at - now));
                }
                sleeping_.store(false);
            }
        }
        OuterFrame([&] {
            if (!command) {
                Tick();
                return;
            }
            Execute(item);
            // What a command changed is shown.
            if (item.command != kQuit)
                g_frameWanted.store(true);
        });
        if (quit_)
            return;
    }
}

bool CRendererThread::FreeRunning() const
{
    // Loading paces its frames itself and advances its stages in them.
    return LoadStage.load() < kStageRunning && KeepWorking() && DeviceState().deviceCreated;
}

bool CRendererThread::Visible() const
{
    const CDeviceState& s = DeviceState();
    return s.deviceCreated && s.active.load() && !s.occluded.load() && !s.RenderingPaused() && KeepWorking();
}

double CRendererThread::FrameDue() const
{
    const CDeviceState& s = DeviceState();
    // With V-Sync the swap waits for the display; otherwise no frame begins sooner than the
    // display could show it.
    if (s.settings && s.settings->syncInterval > 0 && s.swapIntervalHonoured)
        return lastFrameBegin_;
    return lastFrameBegin_ + 1.0 / (s.refreshRate > 0 ? s.refreshRate : 60);
}

double CRendererThread::NextWake(double now) const
{
    if (FreeRunning())
        return now;
    double at = timerDue_ > 0.0 ? timerDue_ : kNever;
    if (Visible()) {
        if (g_frameWanted.load())
            at = std::min(at, FrameDue());
        else if (g_alone.drawable != nullptr && LoadStage.load() == kStageRunning)
            at = std::min(at, aloneDue_);
    }
    return at;
}

void CRendererThread::Tick()
{
    const double now = SteadySeconds();
    if (timerDue_ > 0.0 && now >= timerDue_)
        timerDue_ = 0.0;
    if (FreeRunning() || (Visible() && g_frameWanted.load() && now >= FrameDue())) {
        g_frameWanted.store(false);
        Execute({kFrame, false, 0, 0, {}});
        return;
    }
    // A timer, or the drawable that is drawn alone: what runs before every frame runs first.
    if (LoadStage.load() != kStageRunning || !KeepWorking())
        return;
    if (g_hooks.trimPictures)
        g_hooks.trimPictures();
    if (g_hooks.saveWhenDue)
        g_hooks.saveWhenDue();
    if (Visible() && g_alone.drawable != nullptr && now >= aloneDue_)
        AloneFrame();
}

void CRendererThread::Execute(const Queued& item)
{
    CDeviceState& s = DeviceState();
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    const bool running = KeepWorking() && LoadStage.load() == kStageRunning;
    const bool placed = running && item.placed && (item.command == kPointerDown || item.command == kPointerUp) &&
                        g_hooks.pointerAt;
    if (placed)
        g_hooks.pointerAt(true, item.x, item.y);
    struct Unplace {
        bool placed;
        ~Unplace()
        {
            if (placed)
                g_hooks.pointerAt(false, 0, 0);
        }
    } unplace{placed};
    // A command may change or remove what was drawn; the next frame draws everything.
    if (item.command != kFrame)
        g_alone.drawable = nullptr;
    switch (item.command) {
    case kFrame:
        if (LoadStage.load() == kStageRunning && g_hooks.trimPictures)
            g_hooks.trimPictures();
        if (LoadStage.load() == kStageRunning && g_hooks.saveWhenDue)
            g_hooks.saveWhenDue();
        OneFrame();
        break;
    case kQuit: {
        std::lock_guard lock(mutexA_);
        // A failure report closes the book too: the child's colouring is kept all the same.
        if (!QuitRequested.load() && g_hooks.commitColours)
            g_hooks.commitColours();
        DeviceCleanup(true);
        WriteStatistics();
        if (s.window != nullptr)
            s.window->ReleaseCurrent();
        s.window = nullptr;
        s.contextReady = false;
        quit_ = true;
        break;
    }
    case kSizeChanged:
        break;
    case kToggleFullScreen: {
        if (!s.settings)
            break;
        DeviceSettings next = *s.settings;
        const DeviceSettings previous = *s.settings;
        next.windowed = !next.windowed;
        next.width = s.windowedSize.w;
        next.height = s.windowedSize.h;
        if (const HRESULT hr = ChangeDevice(next, false); Failed(hr)) {
            if (hr != E_ABORT)
                ChangeDevice(previous, false);
            CloseMainWindow();
        }
        break;
    }
    case kApplySettings:
        if (kernel != nullptr && kernel->config && Failed(kernel->config->ApplyChanges()))
            CloseMainWindow();
        break;
    case kPointerDown:
        if (running) {
            if (g_hooks.pointerDown)
                g_hooks.pointerDown();
            Kernel::CEventRegistry::Instance().Fire(Kernel::Channel::Press);
        } else {
            Platform::Beep(Platform::BeepKind::Error);
        }
        break;
    case kWork:
        if (item.work)
            item.work();
        break;
    case kPointerUp:
        if (running) {
            if (g_hooks.pointerUp)
                g_hooks.pointerUp();
            Kernel::CEventRegistry::Instance().Fire(Kernel::Channel::Release);
            if (g_hooks.afterRelease)
                g_hooks.afterRelease();
        }
        break;
    default:
        break;
    }
}

void CRendererThread::OneFrame()
{
    CDeviceState& s = DeviceState();
    if (!s.deviceCreated)
        return;
    const std::uint32_t stageBefore = LoadStage.load();
    // Loading goes on while nothing can be seen; its frames wait for the workers meanwhile.
    if (stageBefore < kStageRunning && !Visible() && g_hooks.awaitLoading)
        g_hooks.awaitLoading(stageBefore, kInvisibleLoadingWait);
    if (stageBefore != loadingStageSeen_) {
        if (loadingStageSeen_ >= kStageRunning && stageBefore < kStageRunning)
            loadingSince_ = SteadySeconds();
        loadingStageSeen_ = stageBefore;
        loadingStageSince_ = SteadySeconds();
    }
    if (stageBefore < kStageRunning && g_hooks.awaitLoading) {
        const double wait = NextLoadingFrame() - SteadySeconds();
        if (wait > 0)
            g_hooks.awaitLoading(stageBefore, wait);
    }
    const std::uint64_t cpuStart = ThreadCpuNanoseconds();
    lastFrameBegin_ = SteadySeconds();
    FrameTime = ClockTime();
    ZorvaOnFrameMove();
    if (!s.deviceCreated)
        return;
    if (const HRESULT hr = ResizeBackBuffer(); Failed(hr)) {
        ShowDeviceError(hr);
        CloseMainWindow();
        return;
    }
    const std::uint32_t stageAfter = LoadStage.load();
    if (stageAfter < kStageRunning && g_hooks.awaitLoading && !FirstOfLoadingPass()) {
        if (stageAfter != stageBefore || SteadySeconds() < NextLoadingFrame())
            return;
    }
    const double drawFrom = SteadySeconds();
    if (!s.RenderingPaused() && !s.occluded.load())
        RenderStep();
    Present();
    if (stageAfter < kStageRunning) {
        lastLoadingFrame_ = drawFrom;
        lastLoadingFrameSeconds_ = SteadySeconds() - drawFrom;
    }
    // Something still moves, or loading has just ended: another frame follows.
    if (Kernel::TakeMoving() || stageAfter != stageBefore)
        g_frameWanted.store(true);
    if (g_alone.drawable != nullptr)
        aloneDue_ = lastFrameBegin_ + std::max(kAlonePeriod, aloneCost_ / kAloneShare);
    CountFrame(cpuStart, stageAfter);
}

void CRendererThread::AloneFrame()
{
    CDeviceState& s = DeviceState();
    Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
    if (root == nullptr || !s.deviceCreated)
        return;
    const double processFrom = ProcessCpuSeconds();
    const std::uint64_t cpuStart = ThreadCpuNanoseconds();
    lastFrameBegin_ = SteadySeconds();
    FrameTime = ClockTime();
    ZorvaOnFrameMove();
    // Something else moved after all (or loading began again): the whole picture is drawn.
    if (Kernel::TakeMoving() || g_alone.drawable == nullptr || LoadStage.load() != kStageRunning || !KeepWorking()) {
        g_frameWanted.store(true);
        return;
    }
    // The palette textures the drawable reads; the shadow map and the rest of the picture stand.
    RenderPass = kPassOffscreen;
    root->Render();
    root->Prune();
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glViewport(0, 0, s.width, s.height);
    glDepthMask(GL_TRUE);
    if (root->shadowMap)
        glBindTextureUnit(0, root->shadowMap->texture);
    const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    g_alone.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    RenderPass = kPassMain;
    // Drawn as the last main pass drew it; what stands in front keeps its place by the depth test.
    root->matrixStack.push_back(g_alone.parent);
    g_alone.drawable->Render();
    root->matrixStack.pop_back();
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    Present();
    aloneCost_ = ProcessCpuSeconds() - processFrom;
    aloneDue_ = lastFrameBegin_ + std::max(kAlonePeriod, aloneCost_ / kAloneShare);
    g_statistics.aloneFrames.fetch_add(1);
    g_statistics.aloneCpuNanoseconds.fetch_add(ThreadCpuNanoseconds() - cpuStart);
    g_statistics.frames.fetch_add(1);
    // Drawing the picture alone is part of the rest.
    WriteFrameCount(true);
}

void CRendererThread::CountFrame(std::uint64_t cpuStart, std::uint32_t stage)
{
    const std::uint64_t cpu = ThreadCpuNanoseconds() - cpuStart;
    g_statistics.frames.fetch_add(1);
    g_statistics.cpuNanoseconds.fetch_add(cpu);
    WriteFrameCount();
    if (stage == kStageRunning) {
        const std::size_t page = std::min<std::size_t>(g_statistics.page.load(), FrameStatistics::kPages - 1);
        g_statistics.pageFrames[page].fetch_add(1);
        g_statistics.pageCpuNanoseconds[page].fetch_add(cpu);
    }
    if (stage == kStageRunning && g_statistics.runningAt.load() < 0) {
        g_statistics.runningAt.store(FrameTime);
        g_statistics.firstRunningPresented.store(SteadySeconds());
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        g_statistics.processorAtRunning.store(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9);
        // Loading freed many payloads under a megabyte in the workers' arenas, which keep the pages;
        // once the first page shows they go back to the system.
        ::malloc_trim(0);
    }
    if (stage >= kStageWorld && stage < kStageRunning) {
        g_statistics.loadingFrames.fetch_add(1);
        if (g_statistics.loadingFrom.load() < 0)
            g_statistics.loadingFrom.store(FrameTime);
        g_statistics.loadingUntil.store(FrameTime);
    }
}

bool CRendererThread::FirstOfLoadingPass() const
{
    return lastLoadingFrame_ < loadingSince_;
}

double CRendererThread::NextLoadingFrame() const
{
    // A loading pass begins with a frame at once (black before the world exists), so that the
    // window never shows what lies beneath it.
    if (FirstOfLoadingPass())
        return loadingSince_;
    // Where a frame is dear (a software rasteriser), the loading page takes at most a share of the
    // time, so that the workers keep the processors.
    const double period = std::max(kLoadingFramePeriod, lastLoadingFrameSeconds_ / kLoadingFrameShare);
    const double next = std::max(lastLoadingFrame_ + period, loadingStageSince_ + kLoadingStageSettle);
    // Before the world exists a loading frame is black and cheap.
    return loadingStageSeen_ >= kStageWorld ? std::max(next, loadingSince_ + kLoadingPageDelay) : next;
}

void CRendererThread::Present()
{
    CDeviceState& s = DeviceState();
    if (s.occluded.load() || s.window == nullptr)
        return;
    GLuint source = s.framebuffer;
    if (s.samples > 1) {
        glBlitNamedFramebuffer(s.framebuffer, s.resolveFramebuffer, 0, 0, s.width, s.height, 0, 0, s.width, s.height,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = s.resolveFramebuffer;
    }
    // Row 0 of the scene is its top; the window's row 0 is its bottom. The bytes are already
    // sRGB-encoded, so they are copied as they are.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBlitNamedFramebuffer(source, 0, 0, 0, s.width, s.height, 0, s.height, s.width, 0, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    glEnable(GL_FRAMEBUFFER_SRGB);
    s.window->Swap();
    // A lost context: the device is removed; a new context and device take its place.
    if (s.window->Context().robust && glGetGraphicsResetStatus() != GL_NO_ERROR) {
        g_alone.drawable = nullptr;
        DeviceSettings settings = s.settings.value_or(InitialSettings());
        DeviceCleanup(false);
        s.supportedSamples.clear();
        if (!s.window->RecreateContext() || Failed(FindValidSettings(settings)) ||
            Failed(ChangeDevice(settings, false))) {
            ShowDeviceError(kErrDeviceRemoved);
            CloseMainWindow();
        }
    }
}

void WriteFrameCount(bool resting)
{
    static const char* const path = std::getenv("ZORVA_TEST_FRAMES");
    if (path == nullptr || *path == '\0')
        return;
    // The loop announces its rest before every wait: written once, until the next frame.
    static std::uint64_t restingAt = ~std::uint64_t{0};
    const std::uint64_t frames = g_statistics.frames.load();
    if (resting && restingAt == frames)
        return;
    restingAt = resting ? frames : ~std::uint64_t{0};
    static const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One line of fixed width, rewritten in place: a reader never sees half of two counts.
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%20llu %20llu %20llu %d\n",
                                static_cast<unsigned long long>(g_statistics.frames.load()),
                                static_cast<unsigned long long>(g_statistics.aloneFrames.load()),
                                static_cast<unsigned long long>(g_statistics.cpuNanoseconds.load() +
                                                                g_statistics.aloneCpuNanoseconds.load()),
                                resting ? 1 : 0);
    if (n > 0)
        (void)::pwrite(fd, line, static_cast<std::size_t>(n), 0);
}

void WriteStatistics()
{
    const char* path = std::getenv("ZORVA_STATS_FILE");
    if (path == nullptr || *path == '\0')
        return;
    if (std::FILE* f = std::fopen(path, "w"); f != nullptr) {
        const FrameStatistics& st = g_statistics;
        std::fprintf(f, "frames %llu\ncpu_ns %llu\nrunning_at %.6f\nloading_frames %llu\nloading_from %.6f\nloading_until %.6f\n",
                     static_cast<unsigned long long>(st.frames.load()),
                     static_cast<unsigned long long>(st.cpuNanoseconds.load()), st.runningAt.load(),
                     static_cast<unsigned long long>(st.loadingFrames.load()), st.loadingFrom.load(),
                     st.loadingUntil.load());
        std::fprintf(f, "first_running_presented %.6f\npresses %llu\npress_frames %llu\npress_frames_most %llu\n",
                     st.firstRunningPresented.load(), static_cast<unsigned long long>(st.presses.load()),
                     static_cast<unsigned long long>(st.pressFrames.load()),
                     static_cast<unsigned long long>(st.pressFramesMost.load()));
        std::fprintf(f, "device_ready %.6f\nprocessor_at_running %.6f\n", st.deviceReady.load(),
                     st.processorAtRunning.load());
        std::fprintf(f, "alone_frames %llu\nalone_cpu_ns %llu\n", static_cast<unsigned long long>(st.aloneFrames.load()),
                     static_cast<unsigned long long>(st.aloneCpuNanoseconds.load()));
        for (std::size_t stage = 0; stage < FrameStatistics::kStages; ++stage)
            if (st.stageSeen[stage].load() > 0)
                std::fprintf(f, "stage%zu_seen %.6f\nstage%zu_step_s %.6f\n", stage, st.stageSeen[stage].load(), stage,
                             st.stageStepSeconds[stage].load());
        for (std::size_t page = 0; page < FrameStatistics::kPages; ++page)
            std::fprintf(f, "page%zu_frames %llu\npage%zu_cpu_ns %llu\n", page,
                         static_cast<unsigned long long>(st.pageFrames[page].load()), page,
                         static_cast<unsigned long long>(st.pageCpuNanoseconds[page].load()));
        std::fclose(f);
    }
}

void ZorvaOnFrameMove()
{
    OuterFrame([] {
        if (!KeepWorking())
            return;
        const std::uint32_t stage = LoadStage.load();
        if (Kernel::CDirect3DSingleton* root = Kernel::SceneRoot(); root != nullptr)
            CUploadQueue::Instance().Drain(*root);
        if (g_hooks.loadingStep && stage < kStageRunning) {
            const double from = SteadySeconds();
            if (stage < FrameStatistics::kStages && g_statistics.stageSeen[stage].load() == 0)
                g_statistics.stageSeen[stage].store(from);
            g_hooks.loadingStep(stage);
            if (stage < FrameStatistics::kStages)
                g_statistics.stageStepSeconds[stage].store(g_statistics.stageStepSeconds[stage].load() + SteadySeconds() - from);
        } else if (g_hooks.loadingStep) {
            g_hooks.loadingStep(stage);
        }
        if (stage == kStageRunning)
            RaiseTestFailureWhenAsked();
        Kernel::CEventRegistry::Instance().Fire(Kernel::Channel::Frame);
    });
}

void BuildWorldStep()
{
    Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
    if (root == nullptr)
        return;
    // Everything the finished stages loaded is in the stores before the world asks for it.
    CUploadQueue::Instance().Drain(*root);
    if (g_firstWorld) {
        g_firstWorld = false;
        if (g_hooks.applyMuteSetting)
            g_hooks.applyMuteSetting();
        if (DeviceState().hooks.confinePointer)
            DeviceState().hooks.confinePointer();
    }
    ResetBindingCaches();
    root->sceneBuffer = std::make_unique<ConstantBuffer>(1, 16, kVertexMain);
    if (g_factories.createWorld)
        g_factories.createWorld();
    const CSingleTexture font = FindTexture(u"dialog_font");
    font.BindTo(3);
}

void BuildPagesStep()
{
    Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
    if (root == nullptr)
        return;
    CUploadQueue::Instance().Drain(*root);
    g_pagesShown.store(false);
    ResetBindingCaches();
    if (g_factories.createPages)
        g_factories.createPages();
    if (Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer(); kernel != nullptr && kernel->fontMetrics)
        kernel->fontMetrics->ClearGlyphs();
}

} // namespace Zorva::Renderer
