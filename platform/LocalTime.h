// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>

namespace platform {

// The moments a local date and time of day stand for, earliest first: two in the hour that repeats
// when summer time ends, none in the hour skipped when it starts, else one. Worked out here rather
// than left to QDateTime's constructor, whose choice in the repeated hour differs between Qt
// versions.
QList<QDateTime> localMoments(QDate date, QTime time);

// The first of those moments; in a skipped hour, the time read with the offset in force before the
// change (02:30 on the day summer time starts at 02:00 is 03:30 summer time).
QDateTime localDateTime(QDate date, QTime time);

} // namespace platform
