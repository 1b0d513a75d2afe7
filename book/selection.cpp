/*
 * Builds the picture-selection page and runs its wipe between pictures. The arrow buttons call
 * Step, which moves the kernel's current picture one place round the content store and restarts
 * the timed lerp with the new picture in the second preview. Each frame, OnProgress splits the
 * width between the two previews. When the lerp ends, OnFirstEnded moves the picture into the
 * first preview and the colouring canvas. OK ends any running wipe before opening the colouring
 * page.
 */
#include "book/selection.h"

#include "book/book.h"
#include "book/canvas.h"
#include "file/container.h"
#include "file/content_store.h"
#include "file/current_art.h"
#include "gui/pointer.h"
#include "gui/sound.h"
#include "kernel/load_stage.h"
#include "renderer/device.h"

#include <iterator>
#include <mutex>

namespace Zorva::GUI {
namespace {

constexpr float kRadius = 0.0442681f;
constexpr float kBottomRow = -0.47625f;
constexpr float kEdge = 0.901627f;

Kernel::CPersistentSingleton::CConfig* Config()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    return kernel != nullptr && kernel->config ? kernel->config.get() : nullptr;
}

} // namespace

CIfAudioButton::CIfAudioButton(float x, float y, std::atomic<bool>* audio) : CCheckbox(Page::Selection, x, y, audio, u"speaker", u"mute")
{
}

void CIfAudioButton::OnClick()
{
    // The base click flips the bound flag first, so ApplyChanges sees the new value; it runs only
    // when the box is bound to the pending settings, not to the page's fallback flag.
    CCheckbox::OnClick();
    // The sound switches at once: the settings are applied (and kept) now.
    if (Kernel::CPersistentSingleton::CConfig* config = Config(); config != nullptr && value_ == &config->pending.audio)
        config->ApplyChanges();
}

CArtSelectionDialog::CArtPreview::CArtPreview() : CArtPreviewGeneric(u":palette") {}

CArtSelectionDialog::CArtPreviewSecond::CArtPreviewSecond(CArtSelectionDialog& dialog)
    : CArtPreviewGeneric(u":palette2"), dialog_(dialog)
{
}

bool CArtSelectionDialog::CArtPreviewSecond::IsVisible()
{
    return dialog_.slide_.Running() && CArtPreviewGeneric::IsVisible();
}

CArtSelectionDialog::CCurrentArt::CCurrentArt(CArtSelectionDialog& dialog)
    : CTimeLerp(kSlideSeconds, 0.0, 1.0), dialog_(dialog)
{
}

void CArtSelectionDialog::CCurrentArt::Step(bool forward)
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->contentStore || !kernel->currentArt)
        return;
    File::CContentStore& store = *kernel->contentStore;
    File::PictureEntry* current = nullptr;
    {
        // The picture map is guarded by picturesMutex, so finding, stepping and unpacking all
        // happen under the lock; ShowPicture runs after it is released.
        std::lock_guard lock(store.picturesMutex);
        auto& pictures = store.pictures;
        if (pictures.empty())
            return;
        // A current picture missing from the store, or none at all, counts as end(): going forward
        // lands on the first picture, going back on the last. With A, B, C, forward from C wraps
        // to A and back from A wraps to C.
        auto it = kernel->currentArt->current != nullptr ? pictures.find(kernel->currentArt->current->first)
                                                         : pictures.end();
        if (forward)
            it = (it == pictures.end() || std::next(it) == pictures.end()) ? pictures.begin() : std::next(it);
        else
            it = (it == pictures.end() || it == pictures.begin()) ? std::prev(pictures.end()) : std::prev(it);
        current = &*it;
        kernel->currentArt->current = current;
        // Pictures not shown give their pixels back; the one shown needs them for the pointer.
        if (current->second.pixels.empty())
            File::DecompressContainer(current->second.packed, current->second.pixels);
    }
    Book::ShowPicture(dialog_.second_, *current);
    // The lerp is reset by hand. start = 0 reads as not running, endedOnce is cleared so
    // OnFirstEnded fires for this wipe, and done_ = 0 lets OnProgress move the previews. Forward
    // runs from 0 to 1, back from 1 to 0.
    start = 0.0;
    endedOnce.store(false);
    from = forward ? 0.0 : 1.0;
    to = forward ? 1.0 : 0.0;
    duration = kSlideSeconds;
    done_ = 0;
    Begin();
}

void CArtSelectionDialog::CCurrentArt::Next()
{
    Step(true);
}

void CArtSelectionDialog::CCurrentArt::Previous()
{
    Step(false);
}

bool CArtSelectionDialog::CCurrentArt::OnFrame()
{
    // While the test hold engages, start is pulled along so the elapsed time stays at duration /
    // 2. With 0.75 s, start becomes FrameTime − 0.375 each frame, freezing the wipe at its middle.
    if (Running() && hold_.Holds(FrameTime - start, duration))
        start = FrameTime - duration / 2;
    return CTimeLerp::OnFrame();
}

void CArtSelectionDialog::CCurrentArt::OnProgress()
{
    // done_ starts at 1 and only Step clears it, so the ranges stay put before the first step and
    // after a wipe has ended.
    if (CurrentPage.load() != Page::Selection || LoadStage.load() != kStageRunning || done_ != 0)
        return;
    const float t = Value();
    // Going back, t falls and the old picture keeps [0, t]. Going forward, the incoming one takes
    // [0, t]: at t = 0.3 the second preview covers 0 to 0.3 and the first covers 0.3 to 1.
    if (from >= to) {
        dialog_.first_.SetRange(0, t);
        dialog_.second_.SetRange(t, 1);
    } else {
        dialog_.first_.SetRange(t, 1);
        dialog_.second_.SetRange(0, t);
    }
}

void CArtSelectionDialog::CCurrentArt::OnFirstEnded()
{
    if (LoadStage.load() != kStageRunning)
        return;
    // Stops OnProgress from touching the ranges again; the new current picture then fills the
    // first preview at full width and goes to the colouring canvas.
    done_ = 1;
    File::PictureEntry* current = Book::CurrentPicture();
    if (current == nullptr)
        return;
    Book::ShowPicture(dialog_.first_, *current);
    dialog_.first_.SetRange(0, 1);
    Book::ShowPicture(dialog_.canvas_, *current);
}

void CArtSelectionDialog::CCurrentArt::Finish()
{
    if (!Running())
        return;
    // start = -1 makes Running() false. The exchange lets OnFirstEnded run once per wipe, even if
    // the lerp's own ending already ran it.
    start = -1.0;
    OnEnded();
    if (!endedOnce.exchange(true))
        OnFirstEnded();
}

CArtSelectionDialog::COneToolbarButton::COneToolbarButton(float x, float y, const Rgba& tint,
                                                          std::vector<std::u16string> sounds, const std::u16string& icon)
    : COneToolbarButtonGeneric(Page::Selection, {x, y, kRadius, kRadius}, tint, std::move(sounds), icon)
{
}

CArtSelectionDialog::COneToolbar2Button::COneToolbar2Button(float x, const Rgba& tint,
                                                            std::vector<std::u16string> sounds,
                                                            const std::u16string& icon,
                                                            std::atomic<bool> Kernel::CPersistentSingleton::CConfig::Record::*allowed)
    : COneToolbarButton(x, kBottomRow, tint, std::move(sounds), icon), allowed_(allowed)
{
}

bool CArtSelectionDialog::COneToolbar2Button::IsVisible()
{
    const Kernel::CPersistentSingleton::CConfig* config = Config();
    // allowed_ selects one flag of the applied record, so pending edits do not show or hide these
    // buttons; without settings only the override shows them.
    return (config != nullptr && (config->current.*allowed_).load()) || ButtonsOverride.load();
}

CArtSelectionDialog::CLeftButton::CLeftButton(CCurrentArt& slide)
    : COneToolbarButton(kEdge, 0, {0.75f, 0.75f, 0.75f, 1}, {u"clear1", u"clear2"}, u"left"), slide_(slide)
{
}

void CArtSelectionDialog::CLeftButton::OnClick()
{
    slide_.Previous();
}

CArtSelectionDialog::CRightButton::CRightButton(CCurrentArt& slide)
    : COneToolbarButton(-kEdge, 0, {0.75f, 0.75f, 0.75f, 1}, {u"clear1", u"clear2"}, u"right"), slide_(slide)
{
}

void CArtSelectionDialog::CRightButton::OnClick()
{
    slide_.Next();
}

CArtSelectionDialog::COKButton::COKButton(CArtSelectionDialog& dialog)
    : COneToolbarButton(0, kBottomRow, {0.5f, 1, 0.5f, 1}, {u"focus"}, u"wrist"), dialog_(dialog)
{
}

void CArtSelectionDialog::COKButton::OnClick()
{
    // A wipe still running ends now: the colouring page opens on the picture just chosen, with
    // its own region map and colours.
    dialog_.slide_.Finish();
    // Set here too, since OnFirstEnded skips the canvas before loading has finished and Finish
    // does nothing when no wipe runs.
    if (File::PictureEntry* current = Book::CurrentPicture(); current != nullptr)
        Book::ShowPicture(dialog_.canvas_, *current);
    Book::SwitchPage(Page::Colouring);
}

CArtSelectionDialog::CExitButton::CExitButton()
    : COneToolbar2Button(-kEdge, {1, 0.125f, 0.125f, 1}, {u"exit1"}, u"exit",
                         &Kernel::CPersistentSingleton::CConfig::Record::exit)
{
}

void CArtSelectionDialog::CExitButton::OnClick()
{
    Renderer::CloseMainWindow();
}

CArtSelectionDialog::CSetupButton::CSetupButton()
    : COneToolbar2Button(-0.557755f, {1, 1, 0.5f, 1}, {u"vopros"}, u"setup",
                         &Kernel::CPersistentSingleton::CConfig::Record::settings)
{
}

void CArtSelectionDialog::CSetupButton::OnClick()
{
    Book::SwitchPage(Page::Settings);
}

CArtSelectionDialog::CHelpButton::CHelpButton()
    : COneToolbarButton(-0.787003f, kBottomRow, {0.5f, 0.5f, 1, 1}, {}, u"help")
{
}

void CArtSelectionDialog::CHelpButton::OnClick()
{
    Describe(u"help_menu");
}

namespace {
std::atomic<bool>* AudioFlag(std::atomic<bool>& fallback)
{
    Kernel::CPersistentSingleton::CConfig* config = Config();
    return config != nullptr ? &config->pending.audio : &fallback;
}
} // namespace

// Members start in declaration order, so noSettingsAudio_ exists before sound_ takes its address,
// and slide_ exists before the arrows bind to it.
CArtSelectionDialog::CArtSelectionDialog(const LocalizedText& title, CCanvas& canvas)
    : CDialog({-1, -1, 1, 1}, title, true), canvas_(canvas), second_(*this), slide_(*this), left_(slide_),
      right_(slide_), ok_(*this), sound_(-0.672379f, kBottomRow, AudioFlag(noSettingsAudio_))
{
    for (Renderer::CZorva* child : std::initializer_list<Renderer::CZorva*>{
             &left_, &right_, &ok_, &exit_, &help_, &setup_, &first_, &second_, &sound_})
        Add(child);
}

bool CArtSelectionDialog::IsVisible()
{
    return CurrentPage.load() == Page::Selection;
}

} // namespace Zorva::GUI
