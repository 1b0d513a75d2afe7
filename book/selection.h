// The picture-selection page: the current picture large in the middle with its saved colours,
// arrows and a swipe to step through the pictures with a 0.75 s wipe, OK to colour the picture,
// and the exit, help, sound and setup buttons. Render thread only.
#pragma once

#include "book/wipe_hold.h"
#include "gui/buttons.h"
#include "gui/dialog.h"
#include "kernel/config.h"
#include "kernel/events.h"

namespace Zorva::GUI {

class CCanvas;

// The sound switch: on and off at once, without the settings page.
class CIfAudioButton : public CCheckbox {
public:
    CIfAudioButton(float x, float y, std::atomic<bool>* audio);
    void OnClick() override;
};

// A picture preview: a picture pane without a pointer side.
class CArtPreviewGeneric : public CArtShader {
public:
    static constexpr std::array<float, 4> kRect{-0.548036f, -0.3875f, 0.548036f, 0.3875f};
    explicit CArtPreviewGeneric(const std::u16string& paletteKey) : CArtShader(paletteKey, kRect) {}
    // Nothing to show before it has a picture.
    bool IsVisible() override { return PictureName() != u"ghost"; }
};

class CArtSelectionDialog : public CDialog {
public:
    // `title` as a localized text; `canvas`: the colouring page's picture pane, which follows the
    // current picture.
    CArtSelectionDialog(const LocalizedText& title, CCanvas& canvas);
    bool IsVisible() override;

    // The first preview: always shown, with the colouring page's colours.
    class CArtPreview : public CArtPreviewGeneric {
    public:
        CArtPreview();
    };
    // The incoming picture, shown only while a wipe runs.
    class CArtPreviewSecond : public CArtPreviewGeneric {
    public:
        explicit CArtPreviewSecond(CArtSelectionDialog& dialog);
        bool IsVisible() override;

    private:
        CArtSelectionDialog& dialog_;
    };

    // Stepping through the pictures and the wipe between the two previews.
    class CCurrentArt : public Kernel::CTimeLerp {
    public:
        static constexpr float kSlideSeconds = 0.75f;
        explicit CCurrentArt(CArtSelectionDialog& dialog);
        void Next();
        void Previous();
        bool OnFrame() override;
        // While a wipe runs: each preview keeps its band of the width.
        void OnProgress() override;
        // When the wipe ends: the new picture takes the first preview and the colouring page.
        void OnFirstEnded() override;
        // Ends a running wipe at once, as if its time had run out.
        void Finish();
        bool Running() const { return start != 0.0 && start != -1.0; }
        bool Done() const { return done_ != 0; }

    private:
        void Step(bool forward);

        CArtSelectionDialog& dialog_;
        std::uint32_t done_ = 1;
        CWipeHold hold_;
    };

    class COneToolbarButton : public COneToolbarButtonGeneric {
    public:
        COneToolbarButton(float x, float y, const Rgba& tint, std::vector<std::u16string> sounds,
                          const std::u16string& icon);
    };
    // The parent's buttons: shown when the settings allow them or the override is on.
    class COneToolbar2Button : public COneToolbarButton {
    public:
        COneToolbar2Button(float x, const Rgba& tint, std::vector<std::u16string> sounds, const std::u16string& icon,
                           std::atomic<bool> Kernel::CPersistentSingleton::CConfig::Record::* allowed);
        bool IsVisible() override;

    private:
        std::atomic<bool> Kernel::CPersistentSingleton::CConfig::Record::* allowed_;
    };
    class CLeftButton : public COneToolbarButton {
    public:
        explicit CLeftButton(CCurrentArt& slide);
        void OnClick() override;

    private:
        CCurrentArt& slide_;
    };
    class CRightButton : public COneToolbarButton {
    public:
        explicit CRightButton(CCurrentArt& slide);
        void OnClick() override;

    private:
        CCurrentArt& slide_;
    };
    class COKButton : public COneToolbarButton {
    public:
        explicit COKButton(CArtSelectionDialog& dialog);
        void OnClick() override;

    private:
        CArtSelectionDialog& dialog_;
    };
    class CExitButton : public COneToolbar2Button {
    public:
        CExitButton();
        void OnClick() override;
    };
    class CSetupButton : public COneToolbar2Button {
    public:
        CSetupButton();
        void OnClick() override;
    };
    class CHelpButton : public COneToolbarButton {
    public:
        CHelpButton();
        void OnClick() override;
    };

    CArtPreview& FirstPreview() { return first_; }
    CArtPreviewSecond& SecondPreview() { return second_; }
    CCurrentArt& Slide() { return slide_; }
    CCanvas& Canvas() { return canvas_; }

private:
    CCanvas& canvas_;
    CArtPreview first_;
    CArtPreviewSecond second_;
    CCurrentArt slide_;
    CLeftButton left_;
    CRightButton right_;
    COKButton ok_;
    CExitButton exit_;
    CSetupButton setup_;
    // What the sound switch shows when the program has no settings (tests of the page alone).
    std::atomic<bool> noSettingsAudio_{true};
    CIfAudioButton sound_;
    CHelpButton help_;
};

} // namespace Zorva::GUI
