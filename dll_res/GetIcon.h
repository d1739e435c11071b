// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The resource library's one export. `name` is the address of a null-terminated 8-bit name,
// "ICON_1" to "ICON_8"; the result is a new icon handle (an image the caller owns and frees
// with platform::DestroyIcon), or null for a name the library does not have.

class QImage;

extern "C" __attribute__((visibility("default"))) QImage* GetIcon(const char* name);
