// The program's own pointer as the scene sees it, written by the input side on the main thread
// and read by the render thread: scene units (x +1 at the left edge, y up) and the 3-D pointer's
// plane; the parent's override of the hidden buttons.
#pragma once

#include <atomic>

namespace Zorva::GUI {

extern std::atomic<float> PointerX, PointerY;

// Where the controls see the pointer (scene units): while a press or release is handed round,
// the place where the button changed; otherwise where the pointer is now. Render thread.
struct PointerPlace {
    float x, y;
};
PointerPlace Pointer();
// The place of the press or release being handed round, or none once it has been. Render thread.
void SetEventPlace(const PointerPlace* place);
extern std::atomic<float> CrayonX, CrayonY;
extern std::atomic<bool> ButtonsOverride;

} // namespace Zorva::GUI
