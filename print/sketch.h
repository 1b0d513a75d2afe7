// The print snapshot: a one-shot off-screen drawable, attached to the page set once per visit of
// the print page. In the off-screen pass it draws the current picture at its region map's own
// size into a colour target (the outlines black, since the palette's entry 0 is black on the
// print page), saves it as the picture file in the temporary folder and queues the print task;
// a failed save ends the print at once. Render thread only.
#pragma once

#include "renderer/capture.h"
#include "renderer/scene.h"

#include <string>

namespace Zorva::Renderer {

class CSketch : public CTexturedShader {
public:
    CSketch();

    void Render() override;
    bool IsVisible() override { return RenderPass == kPassOffscreen; }
    bool IsOneShotOffscreen() override { return true; }
    void Bind(const Matrix& m) override;

    // The file the snapshot writes.
    static std::u16string PicturePath();

private:
    // Draws and saves; S_OK or the failure.
    HRESULT Capture();

    ColorTarget target_;
};

} // namespace Zorva::Renderer
