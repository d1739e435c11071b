// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tray's globe pictures, drawn at build time (DrawFrames.cpp): premultiplied ARGB, a row
// after another, as QImage::Format_ARGB32_Premultiplied keeps them.

#include "dll_res/Globe.h"

#include <cstdint>

namespace dll_res {

extern const std::uint32_t globeFramePixels[GlobeFrames][GlobeSize * GlobeSize];

} // namespace dll_res
