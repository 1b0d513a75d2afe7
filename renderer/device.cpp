/*
 * Keeps the program's one OpenGL device state: a multisampled sRGB back buffer with optional depth
 * and a single-sample resolve target, made, re-made and torn down as settings change. ChangeDevice
 * checks settings with FindValidSettings, pauses, cleans up the old device with DeviceCleanup,
 * stores the new settings and calls CreateDevice, which runs the scene hooks; it then posts a
 * window placement to the main loop. ResizeBackBuffer follows the window's drawable size between
 * the releasing and resized hooks. Pause keeps nested pause counts and stops or restarts the frame
 * clock that ClockTime reads; the clock and the pending placement each have a mutex.
 */
#include "renderer/device.h"

#include "kernel/exceptions.h"
#include "kernel/load_stage.h"
#include "kernel/persistent_singleton.h"
#include "renderer/gl.h"
#include "renderer/resources.h"
#include "platform/debug_output.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace Zorva::Renderer {
namespace {

// The single state that DeviceState hands out; every function here reads or writes it.
CDeviceState g_state;

// Guards g_placement: PostPlacement writes it and PendingPlacement reads it.
std::mutex g_placementMutex;
Placement g_placement;

// The frame clock.
struct Clock {
    // Guards the three fields below; Pause, ResetClock and ClockTime all take it.
    std::mutex mutex;
    // While true, time stands at stop, and ClockTime reports stop minus base.
    bool stopped = false;
    // The instant the clock reads zero; Pause moves it forward by each paused span, so paused time
    // is not counted.
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point stop{};
} g_clock;

// Deletes only the objects that exist and zeroes their names, so a second call, or a call before
// anything was made, does nothing; width and height are left alone.
void ReleaseBackBuffer()
{
    CDeviceState& s = g_state;
    if (s.framebuffer != 0)
        glDeleteFramebuffers(1, &s.framebuffer);
    if (s.resolveFramebuffer != 0)
        glDeleteFramebuffers(1, &s.resolveFramebuffer);
    if (s.colour != 0)
        glDeleteRenderbuffers(1, &s.colour);
    if (s.depth != 0)
        glDeleteRenderbuffers(1, &s.depth);
    if (s.resolveTexture != 0)
        glDeleteTextures(1, &s.resolveTexture);
    s.framebuffer = s.resolveFramebuffer = s.colour = s.depth = s.resolveTexture = 0;
}

// Returns false on an incomplete framebuffer or any GL error raised while building, leaving the
// objects made so far for the caller to release; size and samples are recorded only once both
// framebuffers are complete.
bool CreateBackBuffer(int width, int height, std::uint32_t samples, bool autoDepth)
{
    CDeviceState& s = g_state;
    ReleaseBackBuffer();
    // Drains errors left by earlier calls so the final glGetError reports only this build.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A count of 0 or 1 asks GL for a plain single-sample renderbuffer (0 samples); 4 stays 4.
    const auto n = static_cast<GLsizei>(samples > 1 ? samples : 0);
    glCreateRenderbuffers(1, &s.colour);
    glNamedRenderbufferStorageMultisample(s.colour, n, GL_SRGB8_ALPHA8, width, height);
    glCreateFramebuffers(1, &s.framebuffer);
    glNamedFramebufferRenderbuffer(s.framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colour);
    if (autoDepth) {
        glCreateRenderbuffers(1, &s.depth);
        glNamedRenderbufferStorageMultisample(s.depth, n, GL_DEPTH_COMPONENT32F, width, height);
        glNamedFramebufferRenderbuffer(s.framebuffer, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depth);
    }
    // Returns before the resolve target is made, so only the multisampled objects exist for
    // ReleaseBackBuffer.
    if (glCheckNamedFramebufferStatus(s.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    // The single-sample copy the window is filled from.
    glCreateTextures(GL_TEXTURE_2D, 1, &s.resolveTexture);
    // The same sRGB format as the colour renderbuffer, so Present can blit one into the other.
    glTextureStorage2D(s.resolveTexture, 1, GL_SRGB8_ALPHA8, width, height);
    glCreateFramebuffers(1, &s.resolveFramebuffer);
    glNamedFramebufferTexture(s.resolveFramebuffer, GL_COLOR_ATTACHMENT0, s.resolveTexture, 0);
    if (glCheckNamedFramebufferStatus(s.resolveFramebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    s.width = width;
    s.height = height;
    s.samples = samples;
    // Leaves the back buffer bound with a matching viewport for the frame that follows.
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glViewport(0, 0, width, height);
    glDepthRangef(0.0f, 1.0f);
    return glGetError() == GL_NO_ERROR;
}

// The sample counts both back-buffer formats take, ascending, always with 1.
std::vector<std::uint32_t> QuerySampleCounts()
{
    // The counts the driver lists for one renderbuffer format; an empty list when it reports zero
    // or a negative number.
    auto counts = [](GLenum format) {
        GLint n = 0;
        glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &n);
        std::vector<GLint> list(static_cast<size_t>(std::max(n, 0)));
        if (n > 0)
            glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, n, list.data());
        return list;
    };
    const std::vector<GLint> colour = counts(GL_SRGB8_ALPHA8), depth = counts(GL_DEPTH_COMPONENT32F);
    std::vector<std::uint32_t> out{1};
    // Keeps a count only when both formats list it and it lies in 2 to 32; colour {8,4,2} with
    // depth {4,2} gives {1,4,2}, sorted to {1,2,4}.
    for (GLint c : colour)
        if (c > 1 && c <= 32 && std::find(depth.begin(), depth.end(), c) != depth.end())
            out.push_back(static_cast<std::uint32_t>(c));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// With ZORVA_GL_DEBUG set, the driver's complaints go to the debug output.
void GLAPIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*)
{
    // Drops plain notifications unless their type is an error; every other message is printed.
    if (severity != GL_DEBUG_SEVERITY_NOTIFICATION || type == GL_DEBUG_TYPE_ERROR)
        Platform::DebugOutput(std::string("GL: ") + message + "\n");
}

// Makes the device: the context's conventions, the back buffer, the swap interval, then the
// scene through the callbacks.
HRESULT CreateDevice(const DeviceSettings& settings)
{
    CDeviceState& s = g_state;
    if (s.window == nullptr)
        return kErrCreatingDevice;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Needs OpenGL 4.5 or later: 4.6 gives 46 and passes, 4.3 gives 43 and fails.
    if (major * 10 + minor < 45)
        return kErrCreatingDevice;
    // The scene's left-handed matrices and depth 0 to 1 work unchanged; row 0 is the top.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    if (std::getenv("ZORVA_GL_DEBUG") != nullptr) {
        // Synchronous output makes the callback run inside the GL call that raised the message.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(DebugMessage, nullptr);
    }
    // Writes to the sRGB back buffer are encoded from linear values; Present turns this off only
    // for its final copy.
    glEnable(GL_FRAMEBUFFER_SRGB);
    // Remembers whether the window accepted the interval; the frame loop's FrameDue paces frames
    // by the refresh rate when it did not.
    s.swapIntervalHonoured = s.window->SetSwapInterval(static_cast<int>(settings.syncInterval));
    s.refreshRate = Platform::PrimaryDisplayRefreshRate();
    // A failed build may leave part of the back buffer, so it is released before returning.
    if (!CreateBackBuffer(settings.width, settings.height, settings.samples, settings.autoDepth)) {
        ReleaseBackBuffer();
        return kErrCreatingDevice;
    }
    // Set before the hooks run, so a failing hook still leaves a device that the caller's
    // DeviceCleanup tears down.
    s.deviceCreated = true;
    try {
        // The upload queue accepts work only while a device exists; DeviceCleanup turns it off
        // again.
        CUploadQueue::Instance().SetAccepting(true);
        if (s.hooks.deviceCreated)
            s.hooks.deviceCreated();
        // Each flag is set only after its hook returns, so DeviceCleanup undoes only what was
        // built: deviceObjects leads to destroyScene, swapObjects to releasing.
        s.deviceObjects = true;
        if (s.hooks.resized)
            s.hooks.resized(s.width, s.height);
        s.swapObjects = true;
    } catch (const Exception::CGenericZorvaException&) {
        return kErrCreatingDeviceObjects;
    }
    return S_OK;
}

// The placement is stored under the lock before the post, so the main thread sees it when it
// handles kMainPlaceWindow; a newer post overwrites one not yet read.
void PostPlacement(Platform::Rect bounds, bool fullScreen)
{
    {
        std::lock_guard lock(g_placementMutex);
        g_placement = {bounds, fullScreen};
    }
    Platform::PostToMainLoop(kMainPlaceWindow);
}

} // namespace

CDeviceState& DeviceState()
{
    return g_state;
}

Placement PendingPlacement()
{
    std::lock_guard lock(g_placementMutex);
    return g_placement;
}

// Matches the code's bit pattern against the device codes; any other code gets the default text.
std::u16string DeviceErrorText(HRESULT code)
{
    switch (static_cast<std::uint32_t>(code)) {
    case 0x80040901u: return u"Could not initialize Direct3D 11. ";
    case 0x80040902u: return u"Could not find any compatible Direct3D devices.";
    case 0x80040903u: return u"Could not find required media.";
    case 0x80040904u: return u"The Direct3D device has a non-zero reference count, meaning some objects were not released.";
    case 0x80040905u: return u"Failed creating the Direct3D device.";
    case 0x80040906u: return u"Failed resetting the Direct3D device.";
    case 0x80040907u: return u"An error occurred in the device create callback function.";
    case 0x80040908u: return u"An error occurred in the device reset callback function.";
    case 0x8004090Au: return u"The Direct3D device was removed.";
    default: return u"An error occurred in the device reset callback function.";
    }
}

void ShowDeviceError(HRESULT code)
{
    ReportException(7, 0, code, DeviceErrorText(code), SelectText(Texts::MsgFileNotFoundReinstall));
}

void CloseMainWindow()
{
    Platform::PostToMainLoop(kMainClose);
}

// Without known display bounds the size falls back to 1024 by 768; both remembered sizes start as
// the display.
DeviceSettings InitialSettings()
{
    DeviceSettings settings;
    const Platform::Rect display = Platform::PrimaryDisplayBounds().value_or(Platform::Rect{0, 0, 1024, 768});
    settings.width = display.w;
    settings.height = display.h;
    settings.windowed = false;
    settings.samples = 1;
    settings.syncInterval = 1;
    settings.autoDepth = true;
    g_state.windowedSize = display;
    g_state.fullScreenSize = display;
    return settings;
}

// Adjusts the settings in place to what the device can do; fails only without a window or a ready
// context.
HRESULT FindValidSettings(DeviceSettings& settings)
{
    CDeviceState& s = g_state;
    if (s.window == nullptr || !s.contextReady)
        return E_FAIL;
    if (s.supportedSamples.empty())
        s.supportedSamples = QuerySampleCounts();
    // A count the device cannot do falls back to the first it can.
    if (std::find(s.supportedSamples.begin(), s.supportedSamples.end(), settings.samples) == s.supportedSamples.end())
        settings.samples = s.supportedSamples.front();
    // A size of zero or less becomes 1: 0 by 600 becomes 1 by 600.
    if (settings.width <= 0 || settings.height <= 0) {
        settings.width = std::max(settings.width, 1);
        settings.height = std::max(settings.height, 1);
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // Clamped to the renderbuffer limit: 20000 wide under a limit of 16384 becomes 16384; a limit
    // reported as 0 leaves the size alone.
    if (maxSize > 0) {
        settings.width = std::min(settings.width, maxSize);
        settings.height = std::min(settings.height, maxSize);
    }
    return S_OK;
}

HRESULT ChangeDevice(DeviceSettings settings, bool clipToMonitor)
{
    CDeviceState& s = g_state;
    // When the kernel's config exists, it overrides the passed samples and sync interval: quality
    // 2 gives 4 samples, any other quality 2; vsync gives interval 1, otherwise 0.
    if (Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer(); kernel != nullptr && kernel->config) {
        const auto& config = *kernel->config;
        settings.samples = config.current.quality == 2 ? 4 : 2;
        settings.syncInterval = config.current.vsync ? 1 : 0;
    }
    if (const HRESULT hr = FindValidSettings(settings); Failed(hr)) {
        ShowDeviceError(kErrNoCompatibleDevices);
        return hr;
    }
    // Pauses time and rendering for the rebuild; each return after this point undoes it with
    // Pause(false, false).
    Pause(true, true);
    const bool wasWindowed = s.settings ? s.settings->windowed : false;
    // Remembers the size being left: leaving full screen stores the old full-screen size, and
    // leaving a window stores the window's size.
    if (s.settings) {
        if (!s.settings->windowed && settings.windowed)
            s.fullScreenSize = {0, 0, s.settings->width, s.settings->height};
        else if (s.settings->windowed && !settings.windowed)
            s.windowedSize = {0, 0, s.settings->width, s.settings->height};
    }
    if (s.deviceCreated)
        DeviceCleanup(false);
    if (!KeepWorking()) {
        Pause(false, false);
        return E_FAIL;
    }
    // Stored before CreateDevice; a failed creation clears them again through DeviceCleanup(true).
    SetDeviceSettings(settings);
    if (const HRESULT hr = CreateDevice(settings); Failed(hr)) {
        DeviceCleanup(true);
        ShowDeviceError(hr);
        Pause(false, false);
        return hr;
    }
    // The window follows the settings: the whole primary display, or a framed window of the size.
    const Platform::Rect display = Platform::PrimaryDisplayBounds().value_or(Platform::Rect{0, 0, settings.width, settings.height});
    // A window of the settings' size at the display's origin; with clipToMonitor it shrinks to fit
    // and is centred, so 800 by 600 on a 1600 by 900 display at 0,0 sits at 400,150.
    if (settings.windowed) {
        Platform::Rect bounds{display.x, display.y, settings.width, settings.height};
        if (clipToMonitor) {
            bounds.w = std::min(bounds.w, display.w);
            bounds.h = std::min(bounds.h, display.h);
            bounds.x = display.x + (display.w - bounds.w) / 2;
            bounds.y = display.y + (display.h - bounds.h) / 2;
        }
        PostPlacement(bounds, false);
    } else if (wasWindowed) {
        PostPlacement(display, true);
    }
    Pause(false, false);
    if (s.hooks.confinePointer)
        s.hooks.confinePointer();
    return S_OK;
}

// Called every frame; a zero or unchanged drawable size returns S_OK at once.
HRESULT ResizeBackBuffer()
{
    CDeviceState& s = g_state;
    if (!s.deviceCreated || !s.settings)
        return E_FAIL;
    int w = 0, h = 0;
    s.window->DrawableSize(w, h);
    if (w <= 0 || h <= 0 || (w == s.width && h == s.height))
        return S_OK;
    Pause(true, true);
    // Cleared before releasing, so after a failure below DeviceCleanup does not call releasing a
    // second time.
    s.swapObjects = false;
    if (s.hooks.releasing)
        s.hooks.releasing();
    // The new size is stored before the build and stays even when the build fails.
    s.settings->width = w;
    s.settings->height = h;
    if (!CreateBackBuffer(w, h, s.settings->samples, s.settings->autoDepth)) {
        Pause(false, false);
        return kErrResettingDevice;
    }
    try {
        if (s.hooks.resized)
            s.hooks.resized(w, h);
    } catch (const Exception::CGenericZorvaException&) {
        // Undoes whatever the failed resized hook managed to build.
        if (s.hooks.releasing)
            s.hooks.releasing();
        Pause(false, false);
        return kErrResettingDeviceObjects;
    }
    s.swapObjects = true;
    Pause(false, false);
    if (s.hooks.confinePointer)
        s.hooks.confinePointer();
    return S_OK;
}

// Undoes CreateDevice in reverse: the releasing hook, the back buffer, then, if the scene was
// built, waits for loading, stores load stage 2, stops and resets the upload queue and destroys
// the scene; glFinish then waits for the GPU.
void DeviceCleanup(bool freeSettings)
{
    CDeviceState& s = g_state;
    if (s.deviceCreated) {
        if (s.swapObjects && s.hooks.releasing)
            s.hooks.releasing();
        s.swapObjects = false;
        ReleaseBackBuffer();
        if (s.deviceObjects) {
            if (s.hooks.waitForLoading)
                s.hooks.waitForLoading();
            LoadStage.store(2);
            CUploadQueue::Instance().SetAccepting(false);
            CUploadQueue::Instance().NewDevice();
            if (s.hooks.destroyScene)
                s.hooks.destroyScene();
        }
        s.deviceObjects = false;
        glFinish();
    }
    // Runs even without a device, so a repeated call only clears the size and, if asked, the
    // settings.
    s.deviceCreated = false;
    s.width = s.height = 0;
    s.samples = 0;
    if (freeSettings)
        SetDeviceSettings(std::nullopt);
}

void SetDeviceSettings(std::optional<DeviceSettings> settings)
{
    g_state.settings = settings;
    // Other threads read this flag; cleared settings count as not full screen.
    g_state.fullScreenDevice.store(settings.has_value() && !settings->windowed);
}

// Both counters nest: true adds one, false takes one away but never goes below zero. The clock
// stops when the time count turns positive and resumes when it is back at zero.
void Pause(bool pauseTime, bool pauseRendering)
{
    CDeviceState& s = g_state;
    auto step = [](std::atomic<int>& counter, bool add) {
        int v = counter.load();
        // Retries until no other thread changed the counter between the load and the exchange.
        while (!counter.compare_exchange_weak(v, add ? v + 1 : std::max(0, v - 1))) {
        }
        return add ? v + 1 : std::max(0, v - 1);
    };
    const int time = step(s.pauseTime, pauseTime);
    step(s.pauseRendering, pauseRendering);
    std::lock_guard lock(g_clock.mutex);
    const auto now = std::chrono::steady_clock::now();
    // Paused at clock time 10 s and resumed 3 s later, base moves 3 s forward, so ClockTime goes
    // on from 10.
    if (time > 0 && !g_clock.stopped) {
        g_clock.stopped = true;
        g_clock.stop = now;
    } else if (time == 0 && g_clock.stopped) {
        g_clock.base += now - g_clock.stop;
        g_clock.stopped = false;
    }
}

void ResetClock()
{
    std::lock_guard lock(g_clock.mutex);
    // Restarts from zero and unpauses the clock; when it was stopped, base becomes the stop
    // instant, so time counts from that instant, and the pause counters are left unchanged.
    g_clock.base = g_clock.stopped ? g_clock.stop : std::chrono::steady_clock::now();
    g_clock.stop = {};
    g_clock.stopped = false;
}

double ClockTime()
{
    std::lock_guard lock(g_clock.mutex);
    const auto now = g_clock.stopped ? g_clock.stop : std::chrono::steady_clock::now();
    return std::chrono::duration<double>(now - g_clock.base).count();
}

// Rebuilds with the current settings; ChangeDevice applies the config's samples and vsync on the
// way, which is how changed settings reach the device.
HRESULT CDeviceRebuild::RebuildDevice()
{
    CDeviceState& s = g_state;
    if (!s.settings)
        return E_FAIL;
    return ChangeDevice(*s.settings, false);
}

} // namespace Zorva::Renderer
