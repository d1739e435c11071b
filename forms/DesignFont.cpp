// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/DesignFont.h"

namespace dialogs {

QFont designFont(const QString& family, int pixels) {
    QFont font;
    font.setFamilies(QStringList{family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

} // namespace dialogs
