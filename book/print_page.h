// The print page: a message over the whole screen saying the picture is being printed, shown (with
// the busy ring instead of the crayon) from the print button until printing ends. Render thread.
#pragma once

#include "gui/dialog.h"

namespace Zorva::Print {

class CPrintDialog : public GUI::CDialogBox {
public:
    CPrintDialog();
    bool IsVisible() override;
};

} // namespace Zorva::Print
