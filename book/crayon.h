// The pointer while presses are taken: a 3-D crayon that follows the pointer, shows the selected
// colour, dips toward the paper while the button is held, and blends to a new colour in 0.36 s
// when a colour button is pressed. Render thread only.
#pragma once

#include "gui/pane.h"
#include "kernel/events.h"
#include "renderer/scene.h"

namespace Zorva::GUI {

class CCrayonCombine : public Renderer::CWorldGrCombine {
public:
    static constexpr double kPressSeconds = 0.05;
    static constexpr double kRaised = 0.01, kPressed = 0.0001;
    static constexpr double kColourSeconds = 0.36;

    // Selected and shown colour start at palette entry 0.
    CCrayonCombine();
    bool IsVisible() override;
    // Tilts the crayon, puts its tip at the pointer and lifts it by the press depth.
    void Transform(Renderer::Matrix& m) override;

    // The pointer commands: the tip goes down, or (after the lowering is ended) back up.
    void Press();
    void Release();
    // A colour button: a running blend ends at once, then a new one runs from the colour shown
    // last to `colour`, which becomes the selected colour.
    void Choose(const Rgba& colour);
    // Writes the colour into both materials.
    void ApplyCrayonColour(const Rgba& colour);

    float Depth() { return pressDepth_.Value(); }
    const Rgba& ShownColour() const { return shown_; }

    // Lit solids with a material of five vectors (diffuse, specular, emissive, ambient, unused).
    class CAdvancedLightShader : public Renderer::CMetallic {
    public:
        CAdvancedLightShader(int shaderIndex, const std::u16string& meshName);
        void SetVector(int index, const Rgba& value);
        Rgba Vector(int index) const;
    };
    class CCrayon : public CAdvancedLightShader {
    public:
        CCrayon() : CAdvancedLightShader(2, u"crayon") {}
    };
    class CLabel : public CAdvancedLightShader {
    public:
        CLabel() : CAdvancedLightShader(9, u"label") {}
    };
    // The colour blend: every frame the shown colour moves toward the selected one.
    class CCrayonChange : public Kernel::CTimeLerp {
    public:
        explicit CCrayonChange(CCrayonCombine& crayon);
        void OnEnded() override;
        void OnProgress() override;

    private:
        CCrayonCombine& crayon_;
    };

    const CCrayon& Body() const { return body_; }
    const CLabel& Label() const { return label_; }

private:
    void Restart(double from, double to);

    Kernel::CTimeLerp pressDepth_;
    CCrayonChange change_;
    CCrayon body_;
    CLabel label_;
    Rgba shown_;
};

} // namespace Zorva::GUI
