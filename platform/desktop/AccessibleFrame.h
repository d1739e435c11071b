// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace platform {

// Tells screen readers that a top-level window made of a plain widget is a frame, as a main
// window is, rather than the "filler" that such a widget reads as. Call it before the window is
// first shown.
void readAsFrame(QWidget* window);

} // namespace platform
