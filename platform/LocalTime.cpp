// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LocalTime.h"

#include <QTimeZone>

#include <chrono>
#include <cstdint>
#include <limits>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr qint64 MsPerDay = 86400000;

// Which file /etc/localtime is: a zone set anew (timedatectl) puts another file in its place.
struct ZoneFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    off_t size = -1;
    bool operator==(const ZoneFile&) const = default;
};

ZoneFile zoneFile() {
    struct stat info {};
    if (::stat("/etc/localtime", &info) != 0)
        return {};
    return {info.st_dev, info.st_ino, std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            info.st_size};
}

// The user's zone as Qt reads it from its file, kept: asking the C library instead makes it look
// at the zone's settings again for every moment (a stat of /etc/localtime each time TZ is unset),
// which a report of a million lines does millions of times. Made again when TZ changes, and when
// /etc/localtime is another file than it was, which is looked at at most once a second: a program
// that runs for days follows a change of the machine's zone within a second, and a report still
// looks at the file a few times, not once a line.
const QTimeZone& systemZone() {
    using Clock = std::chrono::steady_clock;
    thread_local QByteArray made;
    thread_local QTimeZone zone;
    thread_local bool known = false;
    thread_local ZoneFile file;
    thread_local Clock::time_point looked;
    const QByteArray setting = qgetenv("TZ");
    const Clock::time_point now = Clock::now();
    bool stale = !known || setting != made;
    if (!stale && now - looked >= std::chrono::seconds(1)) {
        looked = now;
        stale = zoneFile() != file;
    }
    if (stale) {
        made = setting;
        file = zoneFile();
        looked = now;
        zone = QTimeZone::systemTimeZone();
        known = true;
    }
    return zone;
}

// The offset in force, from the run of moments between two of the zone's changes last looked up:
// a zone read from a file without its later changes written out works each one out from its rule
// again at every lookup, and a history's lines mostly fall between the same two changes.
int keptOffsetAt(const QTimeZone& zone, qint64 msecsSinceEpoch, LocalZone::Span& span) {
    if (span.known && msecsSinceEpoch >= span.from && msecsSinceEpoch < span.to)
        return span.offset;
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc());
    span.offset = zone.offsetFromUtc(moment);
    span.from = std::numeric_limits<qint64>::min();
    span.to = std::numeric_limits<qint64>::max();
    if (zone.hasTransitions()) {
        const QTimeZone::OffsetData before = zone.previousTransition(moment.addMSecs(1));
        const QTimeZone::OffsetData after = zone.nextTransition(moment);
        if (before.atUtc.isValid())
            span.from = before.atUtc.toMSecsSinceEpoch();
        if (after.atUtc.isValid())
            span.to = after.atUtc.toMSecsSinceEpoch();
        // Where the changes do not bound the moment, nothing is kept.
        if (span.from > msecsSinceEpoch || span.to <= msecsSinceEpoch ||
            (before.atUtc.isValid() && before.offsetFromUtc != span.offset)) {
            span.known = false;
            return span.offset;
        }
    }
    span.known = true;
    return span.offset;
}

QDateTime momentAt(const QTimeZone& zone, qint64 msecsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, zone);
}

} // namespace

LocalZone::LocalZone() : m_zone(systemZone()) {}

QList<QDateTime> LocalZone::moments(QDate date, QTime time) const {
    // The fields read as UTC, and the offsets in force a day before and after: no zone changes
    // its offset twice within two days, so a moment that has these fields has one of them.
    const qint64 fields = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    QList<QDateTime> moments;
    for (const int offset :
         {keptOffsetAt(m_zone, fields - MsPerDay, m_span), keptOffsetAt(m_zone, fields + MsPerDay, m_span)}) {
        const qint64 moment = fields - qint64(offset) * 1000;
        if (keptOffsetAt(m_zone, moment, m_span) == offset &&
            (moments.isEmpty() || moments.first().toMSecsSinceEpoch() != moment))
            moments.append(momentAt(m_zone, moment));
    }
    if (moments.size() == 2 && moments.last() < moments.first())
        std::swap(moments.first(), moments.last());
    return moments;
}

QDateTime LocalZone::dateTime(QDate date, QTime time) const {
    const QList<QDateTime> found = moments(date, time);
    if (!found.isEmpty())
        return found.first();
    const qint64 fields = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    return momentAt(m_zone, fields - qint64(keptOffsetAt(m_zone, fields - MsPerDay, m_span)) * 1000);
}

QList<QDateTime> localMoments(QDate date, QTime time) {
    return LocalZone().moments(date, time);
}

QDateTime localDateTime(QDate date, QTime time) {
    return LocalZone().dateTime(date, time);
}

} // namespace platform
