// Buttons and other controls: 3-D buttons lying in the scene with a tint, a click sound and an
// action; round toolbar buttons, square push buttons, check boxes and radio buttons that show a
// bound value; the horizontal swipe detector. Render thread only.
#pragma once

#include "gui/pane.h"
#include "renderer/resources.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace Zorva::GUI {

class CDialog;

// A textured, tinted button: its mesh placed by the rectangle, the texture in slot 4 and the tint
// in constant slot 4. It reacts only while it is visible.
class CButton : public CPane, public CClickable {
public:
    CButton(Page page, const PaneRect& rect, const Rgba& tint, std::vector<std::u16string> sounds, int shaderIndex,
            const std::u16string& meshName, const std::u16string& textureName);
    void Transform(Renderer::Matrix& m) override;
    void Bind(const Renderer::Matrix& m) override;
    bool IsActive() override { return IsVisible(); }
    const Rgba& Tint() const { return tint_; }

protected:
    // Binds a texture (outside the depth pass) and the tint.
    void BindLook(const Renderer::CSingleTexture& texture, const Rgba& tint);

    Renderer::ConstantBuffer tintBuffer_;
    Rgba tint_;
};

// A square button hit inside its rectangle, edges included (the palette's colours).
class CPushButton : public CButton {
public:
    using CButton::CButton;
    bool HitTest() override;
};

// A round button with an icon ("iconic" shaders, mesh "clockface"), hit within its radius w.
class CCircularButton : public CButton {
public:
    CCircularButton(Page page, const PaneRect& rect, const Rgba& tint, std::vector<std::u16string> sounds,
                    const std::u16string& textureName);
    bool HitTest() override;
};

// The round buttons of the toolbars.
class COneToolbarButtonGeneric : public CCircularButton {
public:
    using CCircularButton::CCircularButton;
};

// A round button that shows a state it does not keep: its texture and tint when checked, the
// second texture dimmed when not. The state is read at every draw.
class CTwoStatesButton : public CCircularButton {
public:
    static constexpr Rgba kUncheckedTint{0.075f, 0.075f, 0.075f, 1.0f};

    CTwoStatesButton(Page page, const PaneRect& rect, const Rgba& tint, std::vector<std::u16string> sounds,
                     const std::u16string& checkedTexture, const std::u16string& uncheckedTexture,
                     const Rgba& checkedTint);
    virtual bool IsChecked() = 0;
    void Bind(const Renderer::Matrix& m) override;

protected:
    std::u16string secondTextureName_;
    Renderer::CSingleTexture second_;
    Rgba checkedTint_;
};

// Shows and toggles a flag owned by the caller (a field of the settings records, which other
// threads read).
class CCheckbox : public CTwoStatesButton {
public:
    static constexpr float kRadius = 0.0442681f;

    CCheckbox(Page page, float x, float y, std::atomic<bool>* value, const std::u16string& checkedTexture,
              const std::u16string& uncheckedTexture);
    bool IsChecked() override { return value_->load(); }
    void OnClick() override { value_->store(!value_->load()); }

protected:
    std::atomic<bool>* value_;
};

class CRadiobutton;

// Radio buttons sharing one selected index (owned by the caller); the dialog holds the buttons
// and their labels.
struct RadioGroup {
    CDialog* dialog = nullptr;
    std::atomic<std::uint32_t>* selected = nullptr;
    std::vector<CRadiobutton*> buttons;
};

// One choice of a radio group on the settings page, labelled to its right. It joins the group's
// dialog as a child and the group's buttons; its index is its place among them.
class CRadiobutton : public CTwoStatesButton {
public:
    CRadiobutton(float x, float y, RadioGroup& group, const std::u16string& label);
    bool IsChecked() override;
    void OnClick() override;

private:
    RadioGroup* group_;
};

// Set while a swipe is being tracked; the render thread clears it before every press and after
// every release. Render thread only.
extern bool SwipeDrag;

// A horizontal swipe on the picture-selection page: a press that no control took starts it; the
// release decides. Built after every control of its page, so controls come first.
class CHorizontalSlider : public Kernel::COnEvent {
public:
    // The pointer went further toward the screen's left edge (+x) than toward its right edge.
    enum class Direction { TowardsLeftEdge, TowardsRightEdge };
    // A swipe must not drift this much vertically, and must travel more than this across.
    static constexpr float kMaxDrift = 0.25f;
    static constexpr float kMinTravel = 0.275f;
    // Pointer places come from pixels through single precision: a movement of exactly 0.25 or
    // 0.275 may arrive a hair short or long. Far less than a pixel.
    static constexpr float kRounding = 1e-5f;

    explicit CHorizontalSlider(std::function<void(Direction)> onSwipe);
    bool OnFrame() override;
    bool OnPress() override;
    bool OnRelease() override;

private:
    void Widen(float x, float y);

    std::function<void(Direction)> onSwipe_;
    float startX_ = 0, minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    std::vector<std::u16string> sounds_{u"clear1", u"clear2"};
};

} // namespace Zorva::GUI
