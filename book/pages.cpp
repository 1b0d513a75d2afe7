/*
 * Connects the page set to the rest of the program: page switching with its music cue and pointer
 * state, making and dropping picture textures, and keeping the colouring. Colours go to the disk
 * on a commit, on quit, and kLongestUnsaved seconds after the first unsaved change (ColoursChanged
 * starts the clock, SaveColoursWhenDue acts on it), and only once the content store has passed its
 * profile stage. Picture pixels and texture state are read or changed under the content store's
 * picturesMutex. The page set's constructor fills the page table, adds its children in drawing
 * order and registers itself in g_pages, which every function here checks for null.
 */
#include "book/pages.h"

#include "audio/change_cue.h"
#include "book/book.h"
#include "file/content_store.h"
#include "file/current_art.h"
#include "file/profile.h"
#include "gui/sound.h"
#include "kernel/load_stage.h"
#include "kernel/persistent_singleton.h"
#include "kernel/text.h"
#include "file/container.h"
#include "kernel/exceptions.h"
#include "renderer/render_thread.h"
#include "renderer/resources.h"
#include "renderer/scene.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace Zorva {

// Cleared on entering the print page and set by AfterMainPass with an exchange, so the snapshot is
// attached once per visit.
std::atomic<bool> SnapshotAttached{false};

namespace {

using CFullRequirements = CWorld::CFullRequirements;

// Set by the page set's constructor and cleared by its destructor only while it still points at
// that page set.
CFullRequirements* g_pages = nullptr;

// The first change of the colouring page not yet on its way to the disk (FrameTime); render
// thread only.
std::optional<double> g_unsavedSince;

File::CContentStore* SavingStore()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    // Before the saved profile was read, a save would replace it with less.
    return kernel != nullptr && kernel->contentStore && kernel->contentStore->ProfileStagePassed()
               ? kernel->contentStore.get()
               : nullptr;
}

// Spoken help: cut by every page switch.
constexpr std::size_t kHelpGroup = 2;

// Written by whoever switches pages (the render thread, the print task at the end of a print).
std::atomic<std::uint64_t> g_pageSwitches{0};

// The rectangles of the colouring page's dialogs, in dialog units.
constexpr std::array<float, 4> kPaletteRect{-1, -0.52f, -0.460255f, 1};
constexpr std::array<float, 4> kToolboxRect{-1, -1, -0.460255f, -0.545f};
constexpr std::array<float, 4> kPictureRect{-0.447755f, -1, 1, 1};
// The content of a page dialog sits this far inside its frame (scene units).
constexpr float kSideInset = 0.0325f, kTopInset = 0.10968749f;

std::array<float, 4> InnerRect(const std::array<float, 4>& sceneRect)
{
    // Left, bottom and right move in by kSideInset, the top by kTopInset: the scene rectangle
    // {-0.447755,-0.5625,1,0.5625} becomes {-0.415255,-0.53,0.9675,0.45281251}.
    return {sceneRect[0] + kSideInset, sceneRect[1] + kSideInset, sceneRect[2] - kSideInset, sceneRect[3] - kTopInset};
}

std::array<float, 4> SceneRectOf(const std::array<float, 4>& r)
{
    // Only the vertical edges are scaled, by 0.5625: kPictureRect's y range -1 to 1 becomes
    // -0.5625 to 0.5625.
    return {r[0], r[1] * 0.5625f, r[2], r[3] * 0.5625f};
}

} // namespace

namespace Book {

File::PictureEntry* CurrentPicture()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    return kernel != nullptr && kernel->currentArt ? kernel->currentArt->current : nullptr;
}

void SwitchPage(Page page)
{
    // Read before storing, so PreviousPage gets the page being left.
    const Page leaving = CurrentPage.load();
    // The music changes with the page, but a visit of the print page leaves it alone: neither
    // going there nor coming back changes it.
    if (page != Page::Printing && leaving != Page::None && leaving != Page::Printing) {
        // The cue is started neither on the first switch (leaving None) nor when going to or
        // coming back from the print page.
        if (Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer(); kernel != nullptr && kernel->changeCue)
            kernel->changeCue->Start();
    }
    PreviousPage.store(leaving);
    CurrentPage.store(page);
    Renderer::Statistics().page.store(static_cast<std::uint32_t>(page));
    // The crayon is shown and presses are taken only off the print page and once loading has
    // reached the running stage.
    PointerEnabled.exchange(page != Page::Printing && LoadStage.load() >= kStageRunning ? 1 : 0);
    if (page == Page::Printing)
        SnapshotAttached.exchange(false);
    GUI::ResetQueue(kHelpGroup);
    // Counted last; the picture pane uses this count to tell one visit of the colouring page from
    // the next.
    g_pageSwitches.fetch_add(1);
}

std::uint64_t PageSwitches()
{
    return g_pageSwitches.load();
}

bool PageBuilt(Page page)
{
    return g_pages != nullptr && g_pages->PageDialog(page) != nullptr;
}

namespace {

std::unique_lock<std::mutex> LockPictures()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    // Without a content store the returned lock owns no mutex, and callers go on unlocked.
    return kernel != nullptr && kernel->contentStore ? std::unique_lock(kernel->contentStore->picturesMutex)
                                                     : std::unique_lock<std::mutex>();
}

// Loading makes the texture of the first picture only; every other picture gets its texture the
// first time a pane shows it, here on the render thread.
void MakeArtTexture(File::PictureEntry& picture)
{
    Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
    // A picture whose texture already exists costs nothing, so this may be called on every show.
    if (root == nullptr || root->textures.Find(picture.first))
        return;
    std::vector<std::uint8_t> dds;
    {
        const auto lock = LockPictures();
        // The pixels are copied under the lock; unpacking and texture creation then run without
        // holding it.
        dds = picture.second.pixels;
    }
    // TrimPictures may have emptied the unpacked pixels; they are then unpacked again from the
    // packed container.
    if (dds.empty())
        File::DecompressContainer(picture.second.packed, dds);
    if (const HRESULT hr = Renderer::CreateArtTextureNow(*root, picture.first, std::move(dds)); Failed(hr))
        throw Exception::Driver3DFailed(hr, u"Create Art");
    const auto lock = LockPictures();
    picture.second.textureDevice = Renderer::TextureDevice();
}

// A region map's texture is as large as its unpacked pixels: the pictures that no pane shows, and
// that are neither current nor the start picture, let theirs go.
void DropUnseenArtTextures()
{
    Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (g_pages == nullptr || root == nullptr || kernel == nullptr || !kernel->contentStore || !kernel->currentArt)
        return;
    const File::PictureEntry* current = kernel->currentArt->current;
    const File::PictureEntry* atStart = kernel->currentArt->atStart;
    GUI::CArtSelectionDialog& selection = g_pages->Selection();
    const std::u16string* shown[] = {&selection.Canvas().PictureName(), &selection.FirstPreview().PictureName(),
                                     &selection.SecondPreview().PictureName()};
    const auto lock = LockPictures();
    for (File::PictureEntry& entry : kernel->contentStore->pictures) {
        if (&entry == current || &entry == atStart ||
            std::any_of(std::begin(shown), std::end(shown), [&](const std::u16string* name) { return *name == entry.first; }))
            continue;
        // textureDevice is reset only for a texture really erased, so MakeArtTexture builds it
        // again on the picture's next show.
        if (root->textures.Erase(entry.first))
            entry.second.textureDevice = 0;
    }
}

} // namespace

void ShowPicture(GUI::CArtShader& pane, File::PictureEntry& picture)
{
    // The texture is made before the pane names the picture, so it exists by the time the pane
    // uses it.
    MakeArtTexture(picture);
    pane.SetPicture(picture.first);
    if (g_pages == nullptr)
        return;
    // A pane reading the first map's key gets the first map; every other pane gets the second.
    GUI::CPaletteMap& map =
        pane.SecondTextureName() == g_pages->FirstMap().Key() ? g_pages->FirstMap() : g_pages->SecondMap();
    map.LoadColours(picture);
    // Run after the pane switched, so the picture it showed before loses its texture unless it is
    // still shown, current or the start picture.
    DropUnseenArtTextures();
}

void CommitColours()
{
    if (g_pages == nullptr)
        return;
    // A commit writes the colours back and ends the pending save clock before the profile is
    // saved.
    GUI::CommitColours(g_pages->FirstMap(), g_pages->SecondMap(), CurrentPicture());
    g_unsavedSince.reset();
    if (File::CContentStore* store = SavingStore(); store != nullptr)
        File::SaveProfileInBackground(File::TakeProfileSnapshot(*store));
}

void ColoursChanged()
{
    if (!g_unsavedSince) {
        // Only the first change starts the clock: a change at 10 s is due at 10 + kLongestUnsaved,
        // and a further change at 12 s does not push that back.
        g_unsavedSince = FrameTime;
        // The save is due even when no frame is drawn meanwhile.
        Renderer::WakeAt(FrameTime + kLongestUnsaved);
    }
}

void SaveColoursWhenDue()
{
    if (!g_unsavedSince || FrameTime - *g_unsavedSince < kLongestUnsaved || g_pages == nullptr ||
        CurrentPage.load() != Page::Colouring)
        return;
    File::CContentStore* store = SavingStore();
    const File::PictureEntry* owner = g_pages->FirstMap().Owner();
    if (store == nullptr || owner == nullptr)
        return;
    // Reset before saving, so the next change starts a new clock.
    g_unsavedSince.reset();
    // The targets, as a commit would store them; the regions keep fading as they were.
    std::vector<GUI::CColorIdxGeneric> page(owner->second.colours);
    GUI::CPaletteMap& map = g_pages->FirstMap();
    for (std::size_t i = 1; i < page.size() && i < GUI::CPaletteMap::kEntries; ++i) {
        const GUI::Rgba c = map[i].Target();
        page[i].Assign(c[0], c[1], c[2], c[3]);
    }
    // The snapshot gets the edited copy for the owner, so the picture and the maps are left
    // untouched.
    File::SaveProfileInBackground(File::TakeProfileSnapshot(*store, owner, &page));
}

void ClearColours()
{
    if (g_pages != nullptr)
        GUI::ClearColours(g_pages->FirstMap());
}

void OnPointerDown()
{
    if (g_pages != nullptr)
        g_pages->Crayon().Press();
    // Every press ends any swipe still being tracked.
    GUI::SwipeDrag = false;
}

void OnPointerUp()
{
    if (g_pages != nullptr)
        g_pages->Crayon().Release();
}

void AfterRelease()
{
    GUI::SwipeDrag = false;
    GUI::PaintDrag = false;
}

void CommitOnQuit()
{
    CommitColours();
}

void TrimPictures()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->contentStore || !kernel->currentArt)
        return;
    const File::PictureEntry* current = kernel->currentArt->current;
    const File::PictureEntry* atStart = kernel->currentArt->atStart;
    // The store was checked above, so this lock always holds the mutex.
    std::lock_guard lock(kernel->contentStore->picturesMutex);
    for (File::PictureEntry& entry : kernel->contentStore->pictures)
        if (&entry != current && &entry != atStart && !entry.second.pixels.empty()) {
            entry.second.pixels.clear();
            entry.second.pixels.shrink_to_fit();
        }
}

void ShowCurrentPicture()
{
    File::PictureEntry* current = CurrentPicture();
    if (g_pages == nullptr || current == nullptr)
        return;
    // The colouring page and both selection previews all show the current picture and load its
    // colours into their maps.
    ShowPicture(g_pages->ArtPage().picture.Canvas(), *current);
    ShowPicture(g_pages->Selection().FirstPreview(), *current);
    ShowPicture(g_pages->Selection().SecondPreview(), *current);
}

void AfterMainPass()
{
    // exchange(true) returns the earlier value, so only the first such frame after entering the
    // print page goes on.
    if (g_pages == nullptr || CurrentPage.load() != Page::Printing || LoadStage.load() != kStageRunning ||
        SnapshotAttached.exchange(true))
        return;
    if (g_pages->sketch) {
        // Added as the last child, so the snapshot is drawn after every page.
        g_pages->Add(g_pages->sketch.get());
        return;
    }
    // Nothing can print: back to the colouring, with the friendly "no".
    GUI::PlayJingle(u"no");
    SwitchPage(Page::Colouring);
}

} // namespace Book
} // namespace Zorva

using namespace Zorva;

CFullRequirements::CArtPage::CPicture::CPicture(const std::array<float, 4>& rect, const std::u16string& title,
                                                GUI::CPaletteMap& colours)
    : CDialog(rect, LocalizedText::Same(title), true), canvas_(InnerRect(SceneRectOf(rect)), colours)
{
    Add(&canvas_);
}

CFullRequirements::CArtPage::CArtPage(GUI::CCrayonCombine& crayon, GUI::CPaletteMap& colours)
    : palette(kPaletteRect, SelectText(Texts::TextColours), crayon),
      toolbox(kToolboxRect, SelectText(Texts::TextOthers)),
      picture(kPictureRect, SelectText(Texts::TextColouringPage), colours)
{
    Add(&palette);
    Add(&toolbox);
    Add(&picture);
}

bool CFullRequirements::CArtPage::IsVisible()
{
    return CurrentPage.load() == Page::Colouring;
}

CFullRequirements::CFullRequirements()
    : artPage_(crayon_, firstMap_), selection_(Texts::TextWelcome, artPage_.picture.Canvas()),
      slider_([this](GUI::CHorizontalSlider::Direction direction) {
          // A swipe toward the left edge shows the next picture; every other direction shows the
          // previous one.
          if (direction == GUI::CHorizontalSlider::Direction::TowardsLeftEdge)
              selection_.Slide().Next();
          else
              selection_.Slide().Previous();
      })
{
    // Indexed by Page; a page given no dialog here keeps a null entry, and PageDialog returns null
    // for it.
    dialogs_[static_cast<std::size_t>(Page::Selection)] = &selection_;
    dialogs_[static_cast<std::size_t>(Page::Printing)] = &printPage_;
    dialogs_[static_cast<std::size_t>(Page::Colouring)] = &artPage_;
    dialogs_[static_cast<std::size_t>(Page::Settings)] = &settings_;
    dialogs_[static_cast<std::size_t>(Page::About)] = &about_;
    dialogs_[static_cast<std::size_t>(Page::Description)] = &desc_;
    // The order added is the drawing order.
    for (Renderer::CZorva* child : std::initializer_list<Renderer::CZorva*>{
             &crayon_, &artPage_, &selection_, &printPage_, &settings_, &firstMap_, &secondMap_, &about_, &desc_})
        Add(child);
    g_pages = this;
}

CFullRequirements::~CFullRequirements()
{
    // A newer page set may already be registered; only a page set's own registration is cleared.
    if (g_pages == this)
        g_pages = nullptr;
}

CFullRequirements* CFullRequirements::Current()
{
    return g_pages;
}

Renderer::CZorva* CFullRequirements::PageDialog(Page page) const
{
    const auto i = static_cast<std::size_t>(page);
    // A page value past the table also gives null.
    return i < dialogs_.size() ? dialogs_[i] : nullptr;
}
