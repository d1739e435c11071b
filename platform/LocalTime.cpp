// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LocalTime.h"

#include <QTimeZone>

namespace platform {

namespace {

constexpr qint64 MsPerDay = 86400000;

// The user's zone as Qt reads it from its file, once: asking the C library instead makes it look
// at the zone's settings again for every moment (a stat of /etc/localtime each time TZ is unset),
// which a report of a million lines does millions of times. Made again when TZ changes.
const QTimeZone& systemZone() {
    thread_local QByteArray made;
    thread_local QTimeZone zone;
    thread_local bool known = false;
    const QByteArray setting = qgetenv("TZ");
    if (!known || setting != made) {
        made = setting;
        zone = QTimeZone::systemTimeZone();
        known = true;
    }
    return zone;
}

int offsetAt(qint64 msecsSinceEpoch) {
    return systemZone().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc()));
}

QDateTime momentAt(qint64 msecsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, systemZone());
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
            moments.append(momentAt(moment));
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
    return momentAt(fields - qint64(offsetAt(fields - MsPerDay)) * 1000);
}

} // namespace platform
