// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history window's pictures, drawn by the program: 16 x 16 with a transparent background.

#include <QPixmap>

namespace history {

QPixmap closedFolderPicture();
QPixmap openFolderPicture();
QPixmap printerPicture();
QPixmap brushPicture();
// The picture of a disabled button: the same shapes, grey and faint.
QPixmap greyedPicture(const QPixmap& picture);

} // namespace history
