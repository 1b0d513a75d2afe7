#include "app/application.h"

#include "app/gamepad.h"
#include "app/satellites.h"
#include "app/shell.h"
#include "audio/permanent_audio.h"
#include "book/pages.h"
#include "book/world.h"
#include "gui/pointer.h"
#include "gui/sound.h"
#include "file/loading.h"
#include "file/searcher.h"
#include "renderer/device.h"
#include "renderer/render_thread.h"
#include "renderer/resources.h"
#include "renderer/scene.h"
#include "platform/main_window.h"
#include "print/print_flow.h"
#include "print/print_page_flow.h"

#include "kernel/command_line.h"
#include "kernel/exceptions.h"
#include "kernel/folders.h"
#include "kernel/persistent_singleton.h"
#include "kernel/strings.h"
#include "platform/beep.h"
#include "platform/folders.h"
#include "platform/game_controllers.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/picture.h"

#include <memory>
#include <optional>
#include <typeinfo>

namespace Zorva::App {
namespace {

// "+msg" anywhere among exactly three arguments: show the hex-encoded text and caption.
std::optional<int> MessageDisplayMode(int argc, char** argv)
{
    if (argc != 4)
        return std::nullopt;
    bool found = false;
    for (const std::u16string& word : CommandLineWords)
        found = found || word == u"+msg";
    if (!found)
        return std::nullopt;
    auto decode = [](const char* arg) {
        try {
            return WideToUtf8(HexDecodeText(Utf8ToWide(arg)));
        } catch (const std::bad_cast&) {
            return std::string();
        }
    };
    return Platform::ShowErrorMessageBox(decode(argv[2]), decode(argv[3])) ? 0 : 1;
}

// Stops the video once everything made after it has gone, the kernel's windows included.
struct VideoSession {
    VideoSession() = default;
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;
    ~VideoSession() { Platform::StopVideo(); }
};

int RunProgram(IconBytes icon)
{
    // The user folders may exist already; failures here are not errors.
    Platform::MakeFolderTree(WideToUtf8(GetUserVersionFolder()));

    const VideoSession video;
    // SDL's hints and subsystems are set up before the kernel starts the audio engine: SDL's
    // audio thread reads the hints as it starts, and SDL keeps them without a lock.
    if (!Platform::StartVideo())
        return 1;
    // Without controllers, or without the means to read them, the pointer is the mouse's alone.
    Platform::StartGameControllers();
    Kernel::CPersistentSingleton kernel;
    // Goes before the kernel's parts: a print task still at work lets go of the temporary folder,
    // the audio engine and the pages first.
    Print::CPrintTasksCloser printTasks;
    // The renderer takes its resource kinds before anything loads.
    Renderer::InstallKindHooks();
    // Resources load while the window is made.
    kernel.searcher->Post();

    // The main window, the render thread and the message loop.
    Book::InstallSceneFactories();
    Renderer::InstallSceneHooks();
    Renderer::DeviceState().hooks.confinePointer = ConfinePointer;
    Renderer::DeviceState().hooks.waitForLoading = [] {
        if (File::CFileSearcher* searcher = Kernel::Singleton().searcher.get(); searcher != nullptr) {
            // A test's hold on a stage under way never outlasts the close. An idle searcher (the
            // device rebuilt for new settings) holds nothing, and keeps its holds for the reload.
            if (!searcher->Done())
                searcher->ReleaseHolds();
            searcher->WaitUntilDone();
        }
    };
    Renderer::FrameHooks& frame = Renderer::GetFrameHooks();
    frame.loadingStep = [](std::uint32_t stage) {
        File::LoadingCallbacks callbacks;
        callbacks.rearrangeSatellites = GUI::RebuildSatellites;
        callbacks.buildWorld = Renderer::BuildWorldStep;
        callbacks.buildPages = Renderer::BuildPagesStep;
        callbacks.resetBindingCaches = Renderer::ResetBindingCaches;
        File::AdvanceLoading(stage, callbacks);
    };
    frame.awaitLoading = [](std::uint32_t stage, double seconds) {
        if (File::CFileSearcher* searcher = Kernel::Singleton().searcher.get(); searcher != nullptr)
            searcher->AwaitStageChange(stage, seconds);
    };
    frame.applyMuteSetting = [] {
        if (Audio::CPermanentAudio* audio = Kernel::Singleton().audio.get(); audio != nullptr)
            audio->SetMuted();
    };
    // The pages on the render thread: pointer feedback, the colours kept on quitting, the pictures'
    // pixels trimmed, the first picture shown, the print page's snapshot.
    frame.pointerAt = [](bool placed, float x, float y) {
        const GUI::PointerPlace place{x, y};
        GUI::SetEventPlace(placed ? &place : nullptr);
    };
    frame.pointerDown = Book::OnPointerDown;
    frame.pointerUp = Book::OnPointerUp;
    frame.afterRelease = Book::AfterRelease;
    frame.commitColours = Book::CommitOnQuit;
    frame.trimPictures = Book::TrimPictures;
    frame.saveWhenDue = Book::SaveColoursWhenDue;
    frame.firstRunningFrame = Book::ShowCurrentPicture;
    // On entering the print page its snapshot is attached; once the print has ended the child is
    // back on the colouring page.
    frame.afterMainPass = [] {
        Book::AfterMainPass();
        Print::ReturnWhenPrinted();
    };
    Renderer::GetSceneFactories().createPages = [] {
        Book::CreatePages();
        Print::GiveSnapshotToPages();
    };
    // The controls' sounds reach the audio engine.
    GUI::SoundHooks& sounds = GUI::GetSoundHooks();
    sounds.playJingle = [](const std::u16string& name) {
        if (Audio::CPermanentAudio* audio = Kernel::Singleton().audio.get(); audio != nullptr)
            audio->PlayJingle(name);
    };
    sounds.describe = [](const std::u16string& name) {
        if (Audio::CPermanentAudio* audio = Kernel::Singleton().audio.get(); audio != nullptr)
            audio->Describe(name);
    };
    sounds.say = [](const std::vector<std::u16string>& names) {
        if (Audio::CPermanentAudio* audio = Kernel::Singleton().audio.get(); audio != nullptr)
            audio->Say(names);
    };
    sounds.resetQueue = [](std::size_t group) {
        if (Audio::CPermanentAudio* audio = Kernel::Singleton().audio.get(); audio != nullptr)
            audio->ResetQueue(group);
    };

    // The world (made on the render thread) polls the game controllers.
    Book::StartGamepadThread = [] {
        Owned<GUI::CXBOXThread> gamepad;
        gamepad.Emplace(Renderer::DeviceState().window);
        gamepad->Start();
        return gamepad;
    };

    Renderer::ResetClock();
    // Without its icon a window shows the desktop's generic one; nothing worse.
    if (auto picture = std::make_shared<Platform::Picture>();
        icon.png != nullptr && Platform::DecodePng(icon.png, icon.size, *picture).Ok())
        Platform::SetProgramIcon(std::move(picture));
    const std::optional<Platform::Rect> display = Platform::PrimaryDisplayBounds();
    if (!display)
        throw Exception::InvalidCall(E_FAIL, u"Get Monitor");
    Platform::MainWindow window;
    if (!window.Create(WideToUtf8(SelectText(Texts::TextProductTitle)), *display))
        return 1;
    Renderer::DeviceState().window = &window;
    GetReportHooks().releasePointer = [] { Platform::PostToMainLoop(Renderer::kMainReleasePointer); };
    Print::GetPrintHooks().desktopPointer = [](bool toDesktop) {
        Platform::PostToMainLoop(toDesktop ? Renderer::kMainPointerToDesktop : Renderer::kMainPointerToProgram);
    };
    GetReportHooks().closeMainWindow = [] { Renderer::CloseMainWindow(); };

    Renderer::CRendererThread& renderThread = *kernel.renderThread;
    renderThread.Start();
    window.Show();
    window.CapturePointer(true);
    window.GrabKeyboard(true);
    CShell shell(window, renderThread);
    shell.Run();
    GetReportHooks().releasePointer = nullptr;
    GetReportHooks().closeMainWindow = nullptr;
    return 0;
}

} // namespace

int ApplicationMain(int argc, char** argv, IconBytes icon)
{
    SetCommandLine(argc, argv);
    if (std::optional<int> shown = MessageDisplayMode(argc, argv))
        return *shown;

    int result = 0;
    OuterFrame([&] {
        Platform::InstanceLock lock;
        if (!lock.Acquire(kInstanceLockName)) {
            Platform::Beep(Platform::BeepKind::Exclamation);
            result = 1;
            return;
        }
        result = RunProgram(icon);
    });
    return ErrorReported.load() ? 1 : result;
}

} // namespace Zorva::App
