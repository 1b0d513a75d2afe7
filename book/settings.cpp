/*
 * Builds the settings page and carries its apply through a save. The check boxes and quality radio
 * buttons edit the pending record in place; cancel copies the current record back over it. Apply
 * either copies pending into current, when the page has its own records, or calls SaveSettings.
 * SaveSettings writes a snapshot on the worker pool, or at once without one. SettingsWritten then
 * adopts it on the render thread and returns to the selection page.
 */
#include "book/settings.h"

#include "book/book.h"
#include "gui/sound.h"
#include "kernel/persistent_singleton.h"
#include "kernel/text.h"
#include "kernel/thread.h"
#include "renderer/device.h"
#include "renderer/render_thread.h"

namespace Zorva::GUI {
namespace {

constexpr float kRadius = 0.0442681f;
constexpr float kBottomRow = -0.47625f;
constexpr float kEdge = 0.901627f;
constexpr float kInner = 0.787003f;
// The check boxes run down the left side, the quality choices down the middle.
constexpr float kBoxColumn = kEdge;
constexpr float kQualityColumn = -0.025f;
constexpr float kRows[] = {0.3f, 0.15f, 0.0f, -0.15f};

const LocalizedText kVSyncLabel = LocalizedText::Same(u"V-Sync");

Kernel::CPersistentSingleton::CConfig* Config()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    return kernel != nullptr && kernel->config ? kernel->config.get() : nullptr;
}

// A write of the settings is under way (render thread).
bool g_saving = false;

// On the render thread, once the worker has written the record or failed to.
void SettingsWritten(bool written, const CSettingsDialog::Record& record)
{
    // Cleared before anything else, so a failed write or a missing config still lets the parent
    // press apply again.
    g_saving = false;
    Kernel::CPersistentSingleton::CConfig* config = Config();
    if (config == nullptr)
        return;
    if (!written) {
        // The old settings stay on the disk and in force; the parent's choices stay on the page.
        PlayJingle(u"no");
        return;
    }
    // A device rebuild takes the whole page set down with it and replays the loading.
    if (Failed(config->Adopt(record)))
        Renderer::CloseMainWindow();
    Book::SwitchPage(Page::Selection);
}

class CTaskWriteSettings : public Thread::ITask {
public:
    explicit CTaskWriteSettings(const CSettingsDialog::Record& record) : record_(record) {}
    bool ReleaseAfterRun() override { return true; }
    void Run() override
    {
        // Runs on a pool worker with the task's own copy of the record, which the posted lambda
        // copies again for the render thread.
        const bool written = Kernel::CPersistentSingleton::CConfig::Write(record_);
        if (Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer(); kernel != nullptr && kernel->renderThread)
            kernel->renderThread->PostWork([written, record = record_] { SettingsWritten(written, record); });
    }

private:
    const CSettingsDialog::Record record_;
};

} // namespace

CSettingsDialog::CIfSomeCheckbox::CIfSomeCheckbox(float y, std::atomic<bool>* flag)
    : CCheckbox(Page::Settings, kBoxColumn, y, flag, u"checked", u"dummy")
{
}

CSettingsDialog::CIfPrintButton::CIfPrintButton(Record& pending) : CIfSomeCheckbox(kRows[0], &pending.printer) {}
CSettingsDialog::CIfExitButton::CIfExitButton(Record& pending) : CIfSomeCheckbox(kRows[1], &pending.exit) {}
CSettingsDialog::CIfSettingsButton::CIfSettingsButton(Record& pending) : CIfSomeCheckbox(kRows[2], &pending.settings)
{
}
CSettingsDialog::CIfVSync::CIfVSync(Record& pending) : CIfSomeCheckbox(kRows[3], &pending.vsync) {}

CSettingsDialog::COneToolbarButton::COneToolbarButton(float x, const Rgba& tint, std::vector<std::u16string> sounds,
                                                      const std::u16string& icon)
    : COneToolbarButtonGeneric(Page::Settings, {x, kBottomRow, kRadius, kRadius}, tint, std::move(sounds), icon)
{
}

CSettingsDialog::CExitButton::CExitButton(CSettingsDialog& dialog)
    : COneToolbarButton(-kEdge, {1, 0.125f, 0.125f, 1}, {u"exit1"}, u"no"), dialog_(dialog)
{
}

void CSettingsDialog::CExitButton::OnClick()
{
    // Cancel overwrites every edit with the record in force, so the page opens clean next time.
    dialog_.Pending() = dialog_.Current();
    Book::SwitchPage(Page::Selection);
}

CSettingsDialog::COKButton::COKButton(CSettingsDialog& dialog)
    : COneToolbarButton(-kInner, {0.5f, 1, 0.5f, 1}, {u"focus"}, u"ok"), dialog_(dialog)
{
}

bool CSettingsDialog::COKButton::IsVisible()
{
    return dialog_.Changed();
}

void CSettingsDialog::COKButton::OnClick()
{
    Kernel::CPersistentSingleton::CConfig* config = Config();
    // With the page's own records there is nothing to write: pending simply becomes current, which
    // also hides apply again.
    if (config == nullptr || &config->pending != &dialog_.Pending()) {
        dialog_.Current() = dialog_.Pending();
        Book::SwitchPage(Page::Selection);
        return;
    }
    Book::SaveSettings();
}

CSettingsDialog::CAboutButton::CAboutButton() : COneToolbarButton(kInner, {0.5f, 1, 0.5f, 1}, {u"vopros"}, u"(c)") {}

void CSettingsDialog::CAboutButton::OnClick()
{
    Book::SwitchPage(Page::About);
}

CSettingsDialog::CDescButton::CDescButton() : COneToolbarButton(kEdge, {0.5f, 0.5f, 1, 1}, {u"vopros"}, u"i") {}

void CSettingsDialog::CDescButton::OnClick()
{
    Book::SwitchPage(Page::Description);
}

// ownCurrent_, ownPending_, current_ and pending_ are declared before the check boxes and
// quality_, so each control binds to a record chosen and constructed already.
CSettingsDialog::CSettingsDialog()
    : CDialog({-1, -1, 1, 1}, Texts::TextConfiguration, false),
      current_(Config() != nullptr ? &Config()->current : &ownCurrent_),
      pending_(Config() != nullptr ? &Config()->pending : &ownPending_), print_(*pending_), exit_(*pending_),
      settings_(*pending_), vsync_(*pending_), quality_{this, &pending_->quality, {}},
      efficiency_(kQualityColumn, kRows[0], quality_, SelectText(Texts::TextEfficiency)),
      medium_(kQualityColumn, kRows[1], quality_, SelectText(Texts::TextMedium)),
      best_(kQualityColumn, kRows[2], quality_, SelectText(Texts::TextQuality)), cancel_(*this), apply_(*this)
{
    // Each label sits at the same row as the check box it names.
    AddWithLabel(&print_, kBoxColumn, kRows[0], Texts::TextAvailablePrinting);
    AddWithLabel(&exit_, kBoxColumn, kRows[1], Texts::TextLeaveApplication);
    AddWithLabel(&settings_, kBoxColumn, kRows[2], Texts::TextAvailableSettings);
    AddWithLabel(&vsync_, kBoxColumn, kRows[3], kVSyncLabel);
    BuildText(text_);
    for (Renderer::CZorva* child : std::initializer_list<Renderer::CZorva*>{&cancel_, &apply_, &about_, &desc_})
        Add(child);
}

bool CSettingsDialog::IsVisible()
{
    return CurrentPage.load() == Page::Settings;
}

} // namespace Zorva::GUI

namespace Zorva::Book {

void SaveSettings()
{
    using namespace GUI;
    Kernel::CPersistentSingleton::CConfig* config = Config();
    // g_saving drops a second apply while a write is under way; it is set only on the pool path,
    // since the direct write finishes before returning.
    if (config == nullptr || g_saving)
        return;
    Kernel::CPersistentSingleton& kernel = Kernel::Singleton();
    // A copy, so edits made while the worker writes do not change what is saved.
    const CSettingsDialog::Record record(config->pending);
    // Written off the render thread: a slow disk never holds a frame.
    if (kernel.pool && kernel.renderThread) {
        g_saving = true;
        kernel.pool->Post(new CTaskWriteSettings(record));
    } else {
        // Without a pool or render thread the write blocks this call and the result is handled at
        // once.
        SettingsWritten(Kernel::CPersistentSingleton::CConfig::Write(record), record);
    }
}

} // namespace Zorva::Book
