// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/usage/Volume.h"

#include <array>
#include <cmath>

namespace usage {

QString sizeText(std::uint64_t bytes) {
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const std::array<const char*, 6> units{"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    std::size_t unit = 0;
    for (;;) {
        while (value >= 1000.0 && unit + 1 < units.size()) {
            value /= 1000.0;
            ++unit;
        }
        const int decimals = value < 10.0 ? 2 : value < 100.0 ? 1 : 0;
        const double scale = std::pow(10.0, decimals);
        const double rounded = std::round(value * scale) / scale;
        // 999.6 kB shows as 1.00 MB, not as 1000 kB.
        if (rounded >= 1000.0 && unit + 1 < units.size()) {
            value = rounded;
            continue;
        }
        // English, as the words around it are: "1.24 GB" in every locale until the texts are
        // translated, not "1,24 GB" amid English words.
        return QStringLiteral("%1 %2").arg(QString::number(rounded, 'f', decimals), QLatin1String(units[unit]));
    }
}

QString volumeText(const Volume& volume) {
    return QStringLiteral("Received %1, sent %2").arg(sizeText(volume.received), sizeText(volume.sent));
}

} // namespace usage
