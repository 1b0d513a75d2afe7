/*
 * Drives the crayon pointer with two time lerps: one lowers and raises the tip, and one blends its
 * colour. Choose first ends any running blend, which makes the shown colour the old selection,
 * then stores the new selection and starts a blend whose OnProgress interpolates from shown_
 * toward SelectedColour and writes the result through ApplyCrayonColour. Transform reads the
 * pointer position and the current press depth every frame, and visibility follows PointerEnabled.
 */
#include "book/crayon.h"

#include "book/canvas.h"
#include "gui/pointer.h"

namespace Zorva::GUI {

namespace {
constexpr Rgba kFirstColour{1, 0.400863647f, 0.400863647f, 1};
}

CCrayonCombine::CAdvancedLightShader::CAdvancedLightShader(int shaderIndex, const std::u16string& meshName)
    : CMetallic(shaderIndex, meshName, {}, {0, 0, 0, 0})
{
}

void CCrayonCombine::CAdvancedLightShader::SetVector(int index, const Rgba& value)
{
    // Vector k takes floats 4k to 4k+3 of the material, so index 3 (ambient) writes material_[12]
    // to material_[15]; the index must lie within the material's vectors.
    std::copy(value.begin(), value.end(), material_ + 4 * index);
}

Rgba CCrayonCombine::CAdvancedLightShader::Vector(int index) const
{
    return {material_[4 * index], material_[4 * index + 1], material_[4 * index + 2], material_[4 * index + 3]};
}

CCrayonCombine::CCrayonChange::CCrayonChange(CCrayonCombine& crayon)
    : CTimeLerp(kColourSeconds, 0.0, 1.0), crayon_(crayon)
{
}

void CCrayonCombine::CCrayonChange::OnEnded()
{
    // Runs when a blend runs out and also from Choose, so the next blend always starts from the
    // selection of that moment.
    crayon_.shown_ = SelectedColour;
}

void CCrayonCombine::CCrayonChange::OnProgress()
{
    // t runs from 0 to 1 over kColourSeconds; with shown_ {1,0,0,1}, a selection of {0,0,1,1} and
    // t = 0.5, the crayon gets {0.5,0,0.5,1}.
    const float t = Value();
    const Rgba& from = crayon_.shown_;
    crayon_.ApplyCrayonColour({from[0] + t * (SelectedColour[0] - from[0]), from[1] + t * (SelectedColour[1] - from[1]),
                               from[2] + t * (SelectedColour[2] - from[2]), from[3] + t * (SelectedColour[3] - from[3])});
}

CCrayonCombine::CCrayonCombine()
    : pressDepth_(kPressSeconds, kRaised, kPressed), change_(*this), shown_(kFirstColour)
{
    // Building a crayon resets the global selection to palette entry 0, so a rebuilt page set
    // starts from that colour again.
    SelectedColour = kFirstColour;
    ApplyCrayonColour(kFirstColour);
    Add(&label_);
    Add(&body_);
}

bool CCrayonCombine::IsVisible()
{
    // SwitchPage sets PointerEnabled to 1 only off the print page and once loading has reached the
    // running stage.
    return PointerEnabled.load() == 1;
}

void CCrayonCombine::Transform(Renderer::Matrix& m)
{
    // 150 degrees about y, then 108 about z: the crayon leans toward the child.
    static const Renderer::Matrix tilt = Renderer::RotationY(2.61799407f) * Renderer::RotationZ(1.88495576f);
    // The tilt is applied before the translation, so the crayon turns about its own origin and is
    // then moved to the pointer, lifted by the press depth.
    m = m * tilt * Renderer::Translation(CrayonX.load(), CrayonY.load(), Depth());
}

void CCrayonCombine::Restart(double from, double to)
{
    // The lerp is reused for each press, so its bookkeeping is reset before Begin to run a full
    // kPressSeconds from `from` to `to`.
    pressDepth_.start = 0.0;
    pressDepth_.endedOnce.store(false);
    pressDepth_.duration = kPressSeconds;
    pressDepth_.from = from;
    pressDepth_.to = to;
    pressDepth_.Begin();
}

void CCrayonCombine::Press()
{
    Restart(kRaised, kPressed);
}

void CCrayonCombine::Release()
{
    // The lowering is ended first; the rise then starts from kPressed whatever depth the tip had
    // reached.
    pressDepth_.start = -1.0;
    pressDepth_.OnEnded();
    Restart(kPressed, kRaised);
}

void CCrayonCombine::Choose(const Rgba& colour)
{
    change_.start = -1.0;
    change_.OnEnded();
    SelectedColour = colour;
    change_.Begin();
}

void CCrayonCombine::ApplyCrayonColour(const Rgba& c)
{
    // The label gets diffuse x1.25 and ambient x0.25; the body gets diffuse as is, specular 2c + 2
    // and ambient x0.75, each with alpha 1; for c = {0.4,0.4,1} the body's specular is
    // {2.8,2.8,4}.
    label_.SetVector(0, {1.25f * c[0], 1.25f * c[1], 1.25f * c[2], 1});
    label_.SetVector(3, {0.25f * c[0], 0.25f * c[1], 0.25f * c[2], 1});
    body_.SetVector(0, {c[0], c[1], c[2], 1});
    body_.SetVector(1, {2 * c[0] + 2, 2 * c[1] + 2, 2 * c[2] + 2, 1});
    body_.SetVector(3, {0.75f * c[0], 0.75f * c[1], 0.75f * c[2], 1});
}

} // namespace Zorva::GUI
