// Whether the X server shows a cursor over the pointer's place on the current DISPLAY: a program
// that hides the cursor gives it an empty image.
#pragma once

namespace Zorva::Testing {

bool DesktopCursorShown();

} // namespace Zorva::Testing
