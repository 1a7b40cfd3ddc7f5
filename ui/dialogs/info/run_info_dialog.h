// How the main window runs the information dialog: one modal run over the window.
#pragma once

#include "framework/wnd.h"

namespace ui {

void RunInfoDialog(framework::CWnd* parent);

}  // namespace ui
