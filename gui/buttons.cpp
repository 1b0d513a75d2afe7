/*
 * Implements the button family and the swipe detector. Each button places its unit mesh by its own
 * matrix and, at every draw, binds a texture and a tint to slot 4. Two-state buttons choose
 * texture and tint from IsChecked at each Bind: checkboxes read a caller's atomic flag, and radio
 * buttons compare the group's selected index with their place in the group. The slider keeps a
 * bounding box of pointer places from press, through frames, to release, and then judges drift and
 * travel. SwipeDrag is the state shared by these three handlers.
 */
#include "gui/buttons.h"

#include "gui/dialog.h"
#include "gui/pointer.h"
#include "gui/sound.h"

#include <algorithm>

namespace Zorva::GUI {

// Only OnPress sets it here; OnFrame and OnRelease read it to know whether a press on the
// selection page started tracking.
bool SwipeDrag = false;

CButton::CButton(Page page, const PaneRect& rect, const Rgba& tint, std::vector<std::u16string> sounds,
                 int shaderIndex, const std::u16string& meshName, const std::u16string& textureName)
    : CPane(shaderIndex, meshName, textureName, rect), CClickable(page, std::move(sounds)),
      tintBuffer_(4, 16, Renderer::kVertexMain | Renderer::kPixelMain), tint_(tint)
{
}

void CButton::Transform(Renderer::Matrix& m)
{
    // The placement (scale, then translation) is applied before the incoming matrix, so the button
    // sits in its parent's frame.
    m = own_ * m;
}

void CButton::BindLook(const Renderer::CSingleTexture& texture, const Rgba& tint)
{
    // The depth pass skips the texture, but every pass updates the tint buffer.
    if (Renderer::RenderPass != Renderer::kPassDepth)
        texture.BindTo(4);
    tintBuffer_.Update(tint.data());
}

void CButton::Bind(const Renderer::Matrix&)
{
    BindLook(texture_, tint_);
}

bool CPushButton::HitTest()
{
    // During a press or release, Pointer() returns the place where the button changed, not where
    // the pointer has moved since.
    return InsideRectangle(Pointer().x, Pointer().y, rect_);
}

CCircularButton::CCircularButton(Page page, const PaneRect& rect, const Rgba& tint, std::vector<std::u16string> sounds,
                                 const std::u16string& textureName)
    : CButton(page, rect, tint, std::move(sounds), 4, u"clockface", textureName)
{
}

bool CCircularButton::HitTest()
{
    return InsideCircle(Pointer().x, Pointer().y, rect_);
}

CTwoStatesButton::CTwoStatesButton(Page page, const PaneRect& rect, const Rgba& tint, std::vector<std::u16string> sounds,
                                   const std::u16string& checkedTexture, const std::u16string& uncheckedTexture,
                                   const Rgba& checkedTint)
    : CCircularButton(page, rect, tint, std::move(sounds), checkedTexture), secondTextureName_(uncheckedTexture),
      second_(Renderer::FindTexture(uncheckedTexture)), checkedTint_(checkedTint)
{
}

void CTwoStatesButton::Bind(const Renderer::Matrix&)
{
    // The tint passed to the constructor is not used here: checked draws the own texture with
    // checkedTint_, unchecked draws second_ with the fixed dim tint.
    if (IsChecked())
        BindLook(texture_, checkedTint_);
    else
        BindLook(second_, kUncheckedTint);
}

CCheckbox::CCheckbox(Page page, float x, float y, std::atomic<bool>* value, const std::u16string& checkedTexture,
                     const std::u16string& uncheckedTexture)
    : CTwoStatesButton(page, {x, y, kRadius, kRadius}, {0, 0.5f, 1, 1}, {u"focus"}, checkedTexture,
                       uncheckedTexture, {0, 0.5f, 1, 1}),
      value_(value)
{
}

CRadiobutton::CRadiobutton(float x, float y, RadioGroup& group, const std::u16string& label)
    : CTwoStatesButton(Page::Settings, {x, y, CCheckbox::kRadius, CCheckbox::kRadius}, {0, 1, 0.5f, 1}, {u"focus"},
                       u"radio", u"dummy", {0, 1, 0.5f, 1}),
      group_(&group)
{
    // Joining the group's buttons here fixes this button's index: it is the count of buttons added
    // before it.
    group.dialog->Add(this);
    group.buttons.push_back(this);
    // 1.7777778 is 16/9. For x = 0.5 and y = 0.2, the label gets 0.2 × 16/9 + 0.05 ≈ 0.4056 and
    // 0.05 - 0.5 = -0.45.
    AddText(group.dialog->Text(), 0.625f, {0.25f, 0.5f, 1, 1}, y * 1.7777778f + 0.05f, 0.05f - x, label);
}

bool CRadiobutton::IsChecked()
{
    const std::uint32_t i = group_->selected->load();
    // An index at or beyond the button count leaves every button of the group unchecked.
    return i < group_->buttons.size() && group_->buttons[i] == this;
}

void CRadiobutton::OnClick()
{
    const auto it = std::find(group_->buttons.begin(), group_->buttons.end(), this);
    // A button missing from the group stores nothing.
    if (it != group_->buttons.end())
        group_->selected->store(static_cast<std::uint32_t>(it - group_->buttons.begin()));
}

CHorizontalSlider::CHorizontalSlider(std::function<void(Direction)> onSwipe) : onSwipe_(std::move(onSwipe))
{
    auto& registry = Kernel::CEventRegistry::Instance();
    // Registered after its page's controls, so they see presses and releases before this slider
    // does.
    registry.Register(Kernel::Channel::Frame, this);
    registry.Register(Kernel::Channel::Press, this);
    registry.Register(Kernel::Channel::Release, this);
}

void CHorizontalSlider::Widen(float x, float y)
{
    minX_ = std::min(minX_, x);
    maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y);
    maxY_ = std::max(maxY_, y);
}

// Returns true so later frame listeners still run.
bool CHorizontalSlider::OnFrame()
{
    if (SwipeDrag)
        Widen(Pointer().x, Pointer().y);
    return true;
}

bool CHorizontalSlider::OnPress()
{
    // Off the selection page the press is passed on; on it the press is consumed, even though no
    // control took it.
    if (CurrentPage.load() != Page::Selection)
        return true;
    const PointerPlace at = Pointer();
    // The box shrinks to the press point, so an earlier swipe leaves no trace.
    startX_ = minX_ = maxX_ = at.x;
    minY_ = maxY_ = at.y;
    SwipeDrag = true;
    return false;
}

bool CHorizontalSlider::OnRelease()
{
    if (!SwipeDrag)
        return true;
    // Where the pointer was let go belongs to the swipe, even when no frame came in between.
    Widen(Pointer().x, Pointer().y);
    // For a box 0.3 wide and 0.1 tall the swipe is accepted. For travel of exactly 0.275 it is
    // rejected, since 0.275 is not more than 0.27501. Rejected releases are still consumed.
    if (maxY_ - minY_ >= kMaxDrift - kRounding || maxX_ - minX_ <= kMinTravel + kRounding)
        return false;
    // With start 0, max 0.4 and min -0.05, the comparison is 0.4 > 0.05, giving TowardsLeftEdge
    // (+x is left). A tie gives TowardsRightEdge.
    const Direction direction = std::abs(maxX_ - startX_) > std::abs(minX_ - startX_) ? Direction::TowardsLeftEdge
                                                                                      : Direction::TowardsRightEdge;
    if (onSwipe_)
        onSwipe_(direction);
    // The sound plays even when no callback was given.
    PlayRandomJingle(sounds_);
    return false;
}

} // namespace Zorva::GUI
