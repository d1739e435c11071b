// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StatusFollower.h"

#include "logic/allowance/Allowance.h"
#include "logic/status/StatusFormat.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QJsonDocument>

#include <algorithm>

namespace {

// The allowance's first warned share, where a panel's module turns "warning": the bus carries the
// period's figures but not the shares, which only the user's settings file holds. Read once.
int firstWarn() {
    static const int first = [] {
        const QList<int> warn = allowance::readAllowance(QStringLiteral("Monitor.ini")).warn;
        // The first share in list order counts; an empty list falls back to 80.
        return warn.isEmpty() ? 80 : warn.first();
    }();
    return first;
}

} // namespace

QVariantMap readableProperties(QVariantMap properties) {
    const auto plans = properties.find(status::PlansProperty);
    // Only a value still in its bus form is cast; a missing or already converted list is left as
    // it is.
    if (plans != properties.end() && plans->metaType() == QMetaType::fromType<QDBusArgument>())
        *plans = QVariant::fromValue(qdbus_cast<QList<QVariantMap>>(*plans));
    return properties;
}

QString renderStatus(const status::StatusSnapshot& snapshot, StatusForm form) {
    switch (form) {
    case StatusForm::Text:
        return status::statusLine(snapshot);
    case StatusForm::Json:
        return QString::fromUtf8(QJsonDocument(status::statusJson(snapshot)).toJson(QJsonDocument::Compact));
    case StatusForm::Waybar:
        return QString::fromUtf8(
            QJsonDocument(status::waybarJson(snapshot, firstWarn())).toJson(QJsonDocument::Compact));
    }
    return {};
}

StatusFollower::StatusFollower(StatusForm form) : m_form(form) {
    m_second.setSingleShot(true);
    // A coarse timer may be off by 5 percent and could fire before the second has turned, finding
    // the old one again.
    m_second.setTimerType(Qt::PreciseTimer);
    connect(&m_second, &QTimer::timeout, this, [this] { print(); });
}

void StatusFollower::print() {
    const QDateTime now = QDateTime::currentDateTime();
    // Parsed again only when the text changes. An empty or unreadable start leaves m_start
    // invalid, and the connection is then not timed.
    if (m_snapshot.connectionStart != m_startText) {
        m_startText = m_snapshot.connectionStart;
        m_start = QDateTime::fromString(m_startText, Qt::ISODate);
    }
    const bool timed = m_start.isValid() && m_snapshot.state == QLatin1String("logging");
    if (timed)
        m_snapshot.elapsed = std::max<qint64>(0, m_start.secsTo(now));
    const QString line = renderStatus(m_snapshot, m_form);
    if (line != m_printed) {
        m_printed = line;
        sayStatus(stdout, line + QLatin1Char('\n'));
    }
    // A wait left from a connection that has just ended must not fire again.
    if (!timed) {
        m_second.stop();
        return;
    }
    // A little after the turn of the second, so that the second read then is the new one.
    const qint64 intoSecond = now.toMSecsSinceEpoch() % 1000;
    // At 300 ms into a second this waits 720 ms, to 20 ms past the turn. Starting a running timer
    // replaces its wait, so a print() caused by a signal adds no second one.
    m_second.start(int(1000 - intoSecond) + 20);
}

void StatusFollower::propertiesChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The signal's first argument names the interface whose properties changed; a message without
    // arguments gives an empty name and is dropped too.
    if (arguments.value(0).toString() != status::StatusInterface)
        return;
    m_snapshot.update(readableProperties(qdbus_cast<QVariantMap>(arguments.value(1))));
    print();
}
