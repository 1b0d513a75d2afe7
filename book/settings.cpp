#include "book/settings.h"

#include "book/book.h"
#include "kernel/persistent_singleton.h"
#include "kernel/text.h"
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
    if (config == nullptr || &config->pending != &dialog_.Pending()) {
        dialog_.Current() = dialog_.Pending();
    } else if (Kernel::CPersistentSingleton& kernel = Kernel::Singleton(); kernel.renderThread) {
        // Posted from the render thread the command runs at once, and a device rebuild takes the
        // whole page set down with it: nothing of this button is touched after it.
        kernel.renderThread->Post(Renderer::kApplySettings);
    } else if (Failed(config->ApplyChanges())) {
        Renderer::CloseMainWindow();
    }
    Book::SwitchPage(Page::Selection);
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

CSettingsDialog::CSettingsDialog()
    : CDialog({-1, -1, 1, 1}, Texts::TextConfiguration, false),
      current_(Config() != nullptr ? &Config()->current : &ownCurrent_),
      pending_(Config() != nullptr ? &Config()->pending : &ownPending_), print_(*pending_), exit_(*pending_),
      settings_(*pending_), vsync_(*pending_), quality_{this, &pending_->quality, {}},
      efficiency_(kQualityColumn, kRows[0], quality_, SelectText(Texts::TextEfficiency)),
      medium_(kQualityColumn, kRows[1], quality_, SelectText(Texts::TextMedium)),
      best_(kQualityColumn, kRows[2], quality_, SelectText(Texts::TextQuality)), cancel_(*this), apply_(*this)
{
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
