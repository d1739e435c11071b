// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace platform {

// The moments a local date and time of day stand for, earliest first: two in the hour that repeats
// when summer time ends, none in the hour skipped when it starts, else one. Worked out here rather
// than left to QDateTime's constructor, whose choice in the repeated hour differs between Qt
// versions.
QList<QDateTime> localMoments(QDate date, QTime time);

// The first of those moments; in a skipped hour, the time read with the offset in force before the
// change (02:30 on the day summer time starts at 02:00 is 03:30 summer time).
QDateTime localDateTime(QDate date, QTime time);

// The same against the user's zone as it is when this is made, for many moments in a row: the
// functions above look at the zone's settings again each time (TZ, under the environment's lock),
// which threads reading a million lines would take turns at.
// One thread's: it keeps the offsets it looked up last.
class LocalZone {
public:
    LocalZone();
    QList<QDateTime> moments(QDate date, QTime time) const;
    QDateTime dateTime(QDate date, QTime time) const;

    // The moments between two of the zone's changes, with the offset in force there.
    struct Span {
        qint64 from = 0;
        qint64 to = 0; // the next change
        int offset = 0;
        bool known = false;
    };

private:
    QTimeZone m_zone;
    mutable Span m_span;
};

} // namespace platform
