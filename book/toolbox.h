// The toolbox under the palette on the colouring page: start the picture again, print, spoken
// help and back to the picture selection. Render thread only.
#pragma once

#include "gui/buttons.h"
#include "gui/dialog.h"

namespace Zorva::GUI {

class CToolbox : public CGridDialog {
public:
    // `rect` in dialog units; `title` in the user's language.
    CToolbox(const std::array<float, 4>& rect, const std::u16string& title);

    static constexpr float kRadius = 0.0442681f;
    static constexpr float kRow = -0.47625f;

    class COneToolbarButton : public COneToolbarButtonGeneric {
    public:
        COneToolbarButton(float x, const Rgba& tint, std::vector<std::u16string> sounds, const std::u16string& icon);
    };
    class CBlankButton : public COneToolbarButton {
    public:
        CBlankButton();
        void OnClick() override;
    };
    // Shown while the settings allow printing or the parent's override is on.
    class CPrintButton : public COneToolbarButton {
    public:
        CPrintButton();
        bool IsVisible() override;
        void OnClick() override;
    };
    class CHelpButton : public COneToolbarButton {
    public:
        explicit CHelpButton(CPrintButton& print);
        void OnClick() override;

    private:
        CPrintButton& print_;
    };
    class CExitButton : public COneToolbarButton {
    public:
        CExitButton();
        void OnClick() override;
    };

private:
    CBlankButton blank_;
    CPrintButton print_;
    CHelpButton help_;
    CExitButton exit_;
};

} // namespace Zorva::GUI
