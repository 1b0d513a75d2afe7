// The settings page, reached from the selection page's setup button: what the child may do
// (print, leave, reach this page again), V-Sync and the rendering quality. It edits the pending
// settings record; apply writes it on the worker pool, then the render thread makes it current
// (rebuilding the device when V-Sync or the quality changed) and the selection page comes back;
// settings that cannot be written say "no" and the page stays with the edits. Cancel throws the
// edits away. Render thread only.
#pragma once

#include "gui/buttons.h"
#include "gui/dialog.h"
#include "kernel/config.h"

namespace Zorva::GUI {

class CSettingsDialog : public CDialog {
public:
    using Record = Kernel::CPersistentSingleton::CConfig::Record;

    // The page edits the kernel's settings; without them (the page alone in a test) a pair of
    // records of its own.
    CSettingsDialog();
    bool IsVisible() override;

    // A flag of the pending record, ticked or not.
    class CIfSomeCheckbox : public CCheckbox {
    public:
        CIfSomeCheckbox(float y, std::atomic<bool>* flag);
    };
    class CIfPrintButton : public CIfSomeCheckbox {
    public:
        explicit CIfPrintButton(Record& pending);
    };
    class CIfExitButton : public CIfSomeCheckbox {
    public:
        explicit CIfExitButton(Record& pending);
    };
    class CIfSettingsButton : public CIfSomeCheckbox {
    public:
        explicit CIfSettingsButton(Record& pending);
    };
    class CIfVSync : public CIfSomeCheckbox {
    public:
        explicit CIfVSync(Record& pending);
    };

    class COneToolbarButton : public COneToolbarButtonGeneric {
    public:
        COneToolbarButton(float x, const Rgba& tint, std::vector<std::u16string> sounds, const std::u16string& icon);
    };
    // Cancel: the edits are thrown away.
    class CExitButton : public COneToolbarButton {
    public:
        explicit CExitButton(CSettingsDialog& dialog);
        void OnClick() override;

    private:
        CSettingsDialog& dialog_;
    };
    // Apply: shown only while the edits change something.
    class COKButton : public COneToolbarButton {
    public:
        explicit COKButton(CSettingsDialog& dialog);
        bool IsVisible() override;
        void OnClick() override;

    private:
        CSettingsDialog& dialog_;
    };
    class CAboutButton : public COneToolbarButton {
    public:
        CAboutButton();
        void OnClick() override;
    };
    class CDescButton : public COneToolbarButton {
    public:
        CDescButton();
        void OnClick() override;
    };

    Record& Pending() { return *pending_; }
    Record& Current() { return *current_; }
    // Some field of the pending record differs from the current one.
    bool Changed() const { return !(*pending_ == *current_); }

private:
    // Used only when the program has no settings.
    Record ownCurrent_, ownPending_;
    Record* current_;
    Record* pending_;
    CIfPrintButton print_;
    CIfExitButton exit_;
    CIfSettingsButton settings_;
    CIfVSync vsync_;
    RadioGroup quality_;
    CRadiobutton efficiency_, medium_, best_;
    CExitButton cancel_;
    COKButton apply_;
    CAboutButton about_;
    CDescButton desc_;
};

} // namespace Zorva::GUI

namespace Zorva::Book {

// The settings page's apply: writes the pending settings (see above).
void SaveSettings();

} // namespace Zorva::Book
