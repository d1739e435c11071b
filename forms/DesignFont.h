// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

namespace forms {

// A face of the windows' design ("MS Sans Serif", "Arial", "Courier New"), or where it is not
// installed a face of the same widths (Liberation Sans, Liberation Mono on Debian): the layouts'
// fixed places and widths were made for those metrics, and a wider face such as the desktop's
// default sans-serif runs labels into the controls beside them and cuts the history tree's totals.
// Every window takes its fonts from here.
QFont designFace(const QString& family);

// The same face at a character height in pixels, as the design gives its window fonts.
QFont designFont(const QString& family, int pixels);

} // namespace forms
