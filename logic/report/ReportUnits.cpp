// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/ReportFormat.h"

#include <cmath>
#include <cstdlib>

namespace report {

namespace {

// Turns byte counts into short sizes of three digits in steps of 1000, and times into ISO 8601
// text with their offset from UTC.
double toThreeDigits(double value) {
    const double scale = value >= 100 ? 1 : value >= 10 ? 10 : 100;
    return std::round(value * scale) / scale;
}

} // namespace

QString sizeText(qint64 bytes) {
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    double value = double(bytes);
    double shown = 0;
    int unit = -1;
    // Rounded first, so that 999,999 bytes read 1.00 MB, not 1000 kB.
    do {
        value /= 1000;
        ++unit;
        shown = toThreeDigits(value);
    } while (shown >= 1000 && unit < 5);
    // Chosen from the rounded value: 9,996 bytes round to 10 and read 10.0 kB, not 10.00 kB.
    const int decimals = shown >= 100 ? 0 : shown >= 10 ? 1 : 2;
    return QStringLiteral("%1 %2").arg(shown, 0, 'f', decimals).arg(QLatin1String(units[unit]));
}

QByteArray isoTime(const QDateTime& time) {
    QByteArray text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    const int offset = time.offsetFromUtc();
    // The sign is written apart, so the division works on a positive number: -12600 seconds are
    // 210 minutes and give -03:30.
    const int minutes = std::abs(offset) / 60;
    text += offset < 0 ? '-' : '+';
    text += QByteArray::number(minutes / 60).rightJustified(2, '0');
    text += ':';
    text += QByteArray::number(minutes % 60).rightJustified(2, '0');
    return text;
}

} // namespace report
