// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace dialogs {

// A font of the dialogs' design at a character height in pixels. Where the family is not
// installed an Arial-wide face stands in (Liberation Sans on Debian): the layouts' fixed places
// were made for faces of that width, and a wider one runs labels into the controls beside them.
QFont designFont(const QString& family, int pixels);

} // namespace dialogs
