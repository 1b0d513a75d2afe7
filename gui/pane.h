// Panes: flat textured drawables lying in the scene plane, placed by a rectangle in scene units
// (x +1 at the left edge, y up); the clickable side that listens to the pointer; the picture pane
// that cuts its quad to a horizontal band. Render thread only: construction (page building),
// drawing and the press and release handlers.
#pragma once

#include "gui/page.h"
#include "kernel/events.h"
#include "renderer/scene.h"

#include <array>
#include <string>
#include <vector>

namespace Zorva::GUI {

using Rgba = std::array<float, 4>;

// A placement: centre (x, y) and half-width w, half-height h, in scene units.
struct PaneRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// x - w <= px <= x + w and y - h <= py <= y + h.
bool InsideRectangle(float px, float py, const PaneRect& r);
// The distance from (px, py) to the centre is at most w.
bool InsideCircle(float px, float py, const PaneRect& r);

// A flat quad over (x0, y0, x1, y1) just in front of the scene plane showing the band t0..t1 of
// its width (measured from x0) and the same band of a texture, unmirrored: u = 1 - t, v 0 at y1.
Renderer::MeshRecord UploadFlatQuad(const std::array<float, 4>& rect, float t0 = 0.0f, float t1 = 1.0f);

// A textured drawable whose unit-sized mesh is scaled to (w, h) (depth 0.065) and moved to (x, y).
class CPane : public Renderer::CTexturedShader {
public:
    CPane(int shaderIndex, const std::u16string& meshName, const std::u16string& textureName, const PaneRect& rect);
    const PaneRect& Rect() const { return rect_; }
    const std::u16string& TextureName() const { return textureName_; }

protected:
    Renderer::Matrix own_;
    PaneRect rect_;
    std::u16string textureName_;
};

// A picture pane: the picture texture in slot 4, a second texture (a palette) looked up by name
// at every draw into slot 5, and its own quad over (x0, y0, x1, y1) of which only the band t0..t1
// of the width (measured from x0) is drawn: the picture is cut, not squeezed.
class CArtShader : public Renderer::CTexturedShader {
public:
    CArtShader(const std::u16string& secondTextureName, const std::array<float, 4>& rect);

    // The drawn band; the quad is rebuilt at once.
    void SetRange(float t0, float t1);
    float T0() const { return t0_; }
    float T1() const { return t1_; }
    // The picture texture, by its name in the texture store.
    void SetPicture(const std::u16string& textureName);
    const std::u16string& PictureName() const { return pictureName_; }
    const std::u16string& SecondTextureName() const { return secondName_; }
    const std::array<float, 4>& Corners() const { return rect_; }

    void Bind(const Renderer::Matrix& m) override;

private:
    void RebuildQuad();

    std::array<float, 4> rect_;
    float t0_ = 0.0f, t1_ = 1.0f;
    std::u16string secondName_;
    std::u16string pictureName_ = u"ghost";
};

// The pointer side of a control: the page it belongs to and its sounds. It listens to the press
// and release channels from construction; among overlapping controls the one built first wins.
class CClickableGeneric : public Kernel::COnEvent {
public:
    CClickableGeneric(Page page, std::vector<std::u16string> sounds);
    Page PageId() const { return page_; }
    const std::vector<std::u16string>& Sounds() const { return sounds_; }

protected:
    Page page_;
    std::vector<std::u16string> sounds_;
};

// A press or release is taken when the control is active, on the current page and hit: a press
// plays one of the sounds and clicks; a release calls OnReleaseOver. Either way no later
// listener sees it.
class CClickable : public CClickableGeneric {
public:
    using CClickableGeneric::CClickableGeneric;
    bool OnPress() override;
    bool OnRelease() override;

    virtual bool IsActive() = 0;
    virtual void OnClick() = 0;
    virtual void OnReleaseOver() {}
    virtual bool HitTest() = 0;

private:
    bool Takes();
};

// A picture pane that takes the pointer whenever its page is current, inside its rectangle
// (edges included).
class CTex2Pane : public CArtShader, public CClickable {
public:
    CTex2Pane(Page page, std::vector<std::u16string> sounds, const std::u16string& secondTextureName,
              const std::array<float, 4>& rect);
    bool IsActive() override { return true; }
    bool HitTest() override;
};

} // namespace Zorva::GUI
