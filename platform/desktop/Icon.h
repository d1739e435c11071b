// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An icon handle is an owned image object: whoever receives one from the resource library owns
// it and destroys it with DestroyIcon.

class QImage;

namespace platform {

using HICON = QImage*;

// Frees the handle (0 is allowed) and counts it, so tests can see how many handles are alive.
void DestroyIcon(HICON icon);
int destroyedIconCount();

} // namespace platform
