// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace dll_res {

constexpr int GlobeSize = 32;
constexpr int GlobeFrames = 8;

// The globe turned eastwards by `frame` eighths of a turn (0 to 7): `size` x `size` (32 for the
// tray pictures, any other for the desktop's icons), premultiplied ARGB, transparent around the disc.
QImage drawGlobe(int frame, int size = GlobeSize);

} // namespace dll_res
