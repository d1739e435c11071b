// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/status/StatusSnapshot.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdlib>

namespace status {

// Converts a StatusSnapshot to a map of named properties and back, and finds what differs between
// two snapshots. One table of member pointers drives the reading, writing, comparing and listing
// of the simple properties; the plans are a list and are handled beside the table in each of
// these. A map from changedProperties, given to update, carries the changes over to the older
// snapshot. Two further functions name the state from the window's text and write a date-time with
// its offset.
const QString StatusBusName = QStringLiteral("org.konnarit.Konnarit");
const QString StatusObjectPath = QStringLiteral("/org/konnarit/Konnarit");
const QString StatusInterface = QStringLiteral("org.konnarit.Konnarit1");
const QString PlansProperty = QStringLiteral("Plans");

namespace {

// One table for the names, the order and the fields, so that no property can be left out of one
// of the conversions.
struct Field {
    const char* name;
    // Each row sets exactly one of the three pointers, and that one tells the property's type. The
    // conversions test text, then seconds, and take bytes without a test, so a row with none set
    // would be read through a null pointer.
    QString StatusSnapshot::*text = nullptr;
    std::int64_t StatusSnapshot::*seconds = nullptr;
    std::uint64_t StatusSnapshot::*bytes = nullptr;
};

// A leading nullptr skips a pointer of another type: two of them before the member make it a count
// of bytes. The rows' order is the one statusPropertyNames gives. A simple member added to
// StatusSnapshot needs a row here, or the conversions and the comparison pass it over.
const Field Fields[] = {
    {"State", &StatusSnapshot::state},
    {"StatusText", &StatusSnapshot::statusText},
    {"ConnectionName", &StatusSnapshot::connectionName},
    {"ConnectionStart", &StatusSnapshot::connectionStart},
    {"Elapsed", nullptr, &StatusSnapshot::elapsed},
    {"TotalSeconds", nullptr, &StatusSnapshot::totalSeconds},
    {"PeriodSeconds", nullptr, &StatusSnapshot::periodSeconds},
    {"PeriodBytes", nullptr, nullptr, &StatusSnapshot::periodBytes},
    {"AllowanceSeconds", nullptr, &StatusSnapshot::allowanceSeconds},
    {"AllowanceBytes", nullptr, nullptr, &StatusSnapshot::allowanceBytes},
    {"ProjectedSeconds", nullptr, &StatusSnapshot::projectedSeconds},
    {"ProjectedBytes", nullptr, nullptr, &StatusSnapshot::projectedBytes},
    {"ReceivedBytes", nullptr, nullptr, &StatusSnapshot::receivedBytes},
    {"SentBytes", nullptr, nullptr, &StatusSnapshot::sentBytes},
};

// The casts fix the variant's type whatever std::int64_t is on the platform; statusJson tells byte
// counts from seconds by qulonglong.
QVariant valueOf(const StatusSnapshot& snapshot, const Field& field) {
    if (field.text)
        return snapshot.*field.text;
    if (field.seconds)
        return QVariant::fromValue(qlonglong(snapshot.*field.seconds));
    return QVariant::fromValue(qulonglong(snapshot.*field.bytes));
}

void setValue(StatusSnapshot& snapshot, const Field& field, const QVariant& value) {
    // Numbers come from the bus as the type the interface gives them; a script's JSON may give any.
    bool ok = false;
    if (field.text) {
        // Texts are taken only from a string, so a number sent for State leaves the old text.
        // Numbers are taken from whatever converts.
        if (value.metaType() == QMetaType::fromType<QString>())
            snapshot.*field.text = value.toString();
    } else if (field.seconds) {
        // A value that does not convert clears ok, and the member keeps what it had.
        const qlonglong number = value.toLongLong(&ok);
        if (ok)
            snapshot.*field.seconds = number;
    } else {
        const qulonglong number = value.toULongLong(&ok);
        if (ok)
            snapshot.*field.bytes = number;
    }
}

} // namespace

QVariantMap StatusSnapshot::properties() const {
    QVariantMap map;
    for (const Field& field : Fields)
        map.insert(QLatin1String(field.name), valueOf(*this, field));
    map.insert(PlansProperty, plansValue(plans));
    return map;
}

// Applied to a new snapshot, the update leaves the defaults wherever the map has nothing usable.
StatusSnapshot StatusSnapshot::fromProperties(const QVariantMap& properties) {
    StatusSnapshot snapshot;
    snapshot.update(properties);
    return snapshot;
}

void StatusSnapshot::update(const QVariantMap& changed) {
    for (const Field& field : Fields) {
        // A name not in the map leaves its member alone, which is what lets a partial map be
        // applied. Names not in the table are ignored.
        const auto it = changed.constFind(QLatin1String(field.name));
        if (it != changed.constEnd())
            setValue(*this, field, *it);
    }
    // The list is replaced whole, not merged by name: a map with one plan leaves one plan.
    if (const auto it = changed.constFind(PlansProperty); it != changed.constEnd())
        plans = plansFromValue(*it);
}

const QStringList& statusPropertyNames() {
    // Built at the first call and kept, so the returned reference stays valid until the program
    // ends. Plans comes last, after the table's rows.
    static const QStringList names = [] {
        QStringList list;
        for (const Field& field : Fields)
            list << QLatin1String(field.name);
        return list << PlansProperty;
    }();
    return names;
}

QVariantMap changedProperties(const StatusSnapshot& before, const StatusSnapshot& after) {
    QVariantMap changed;
    for (const Field& field : Fields) {
        // Only the member the row points to is compared. If just elapsed goes from 10 to 11, the
        // map holds "Elapsed" with 11 and nothing else.
        const bool same = field.text      ? before.*field.text == after.*field.text
                          : field.seconds ? before.*field.seconds == after.*field.seconds
                                          : before.*field.bytes == after.*field.bytes;
        if (!same)
            changed.insert(QLatin1String(field.name), valueOf(after, field));
    }
    if (before.plans != after.plans)
        changed.insert(PlansProperty, plansValue(after.plans));
    return changed;
}

QString stateOfStatusText(const QString& statusText) {
    // The watcher's own test for a timed connection.
    if (statusText.contains(QLatin1String("Log")))
        return QStringLiteral("logging");
    // The whole text must match here, while the test above finds "Log" anywhere in it. Anything
    // else, an empty text too, is idle.
    if (statusText == QLatin1String("Proceeding"))
        return QStringLiteral("proceeding");
    return QStringLiteral("idle");
}

QString isoDateTime(platform::TDateTime value) {
    // The millisecond rounding of the history's texts, then the second they show.
    const qint64 msecs = std::llround(value * platform::MSecsPerDay);
    // Rounds down to the day, also before day 0, so that the rest is never negative: -21600000 ms
    // gives day -1 and second 64800. Plain division would give day 0 and a negative second.
    const qint64 days = msecs >= 0 ? msecs / 86400000 : -((-msecs + 86399999) / 86400000);
    const qint64 secondOfDay = (msecs - days * 86400000) / 1000;
    // Day 0 is 30 December 1899, so a value of 1.5 is noon on the 31st.
    const QDateTime local(QDate(1899, 12, 30).addDays(days), QTime(0, 0).addSecs(int(secondOfDay)));
    // Qt writes no offset for local time; a reader needs it to place the time, UTC too.
    const int offset = local.offsetFromUtc();
    // The sign is written apart, so the parts are taken from the absolute offset: -12600 s is 210
    // minutes, written "-03:30".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace status
