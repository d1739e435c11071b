// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LocalTime.h"

#include <QTimeZone>

namespace platform {

namespace {

constexpr qint64 MsPerDay = 86400000;

int offsetAt(qint64 msecsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).offsetFromUtc();
}

} // namespace

QList<QDateTime> localMoments(QDate date, QTime time) {
    // The fields read as UTC, and the offsets in force a day before and after: no zone changes
    // its offset twice within two days, so a moment that has these fields has one of them.
    const qint64 fields = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    QList<QDateTime> moments;
    for (const int offset : {offsetAt(fields - MsPerDay), offsetAt(fields + MsPerDay)}) {
        const qint64 moment = fields - qint64(offset) * 1000;
        if (offsetAt(moment) == offset && (moments.isEmpty() || moments.first().toMSecsSinceEpoch() != moment))
            moments.append(QDateTime::fromMSecsSinceEpoch(moment));
    }
    if (moments.size() == 2 && moments.last() < moments.first())
        std::swap(moments.first(), moments.last());
    return moments;
}

QDateTime localDateTime(QDate date, QTime time) {
    const QList<QDateTime> moments = localMoments(date, time);
    if (!moments.isEmpty())
        return moments.first();
    const qint64 fields = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(fields - qint64(offsetAt(fields - MsPerDay)) * 1000);
}

} // namespace platform
