// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace platform {

// The program's globe: the tray icon's stored start-up picture and the windows' icon, 32 x 32.
QImage storedTrayPicture();

} // namespace platform
