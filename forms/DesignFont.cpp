// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/DesignFont.h"

#include <QStringList>

namespace forms {

QFont designFace(const QString& family) {
    const bool fixedPitch = family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0;
    QFont font;
    // The design's own face first, should the machine have it; then the metric-compatible one.
    font.setFamilies(fixedPitch ? QStringList{family, QStringLiteral("Liberation Mono")}
                                : QStringList{family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(fixedPitch ? QFont::Monospace : QFont::SansSerif);
    return font;
}

QFont designFont(const QString& family, int pixels) {
    QFont font = designFace(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace forms
