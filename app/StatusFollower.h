// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The running instance's status as `konnarit status` prints it, and followed: the instance's
// PropertiesChanged applied, and a line printed whenever what it prints changes. The elapsed
// time changes every second and is not signalled: while a connection is timed, it is counted
// here from the connection's start, and the line printed again as its second turns.

#include "app/StatusOptions.h"
#include "logic/status/StatusSnapshot.h"

#include <QDBusMessage>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

// The properties as the bus gives them, the Plans' dictionaries taken out of their bus form.
QVariantMap readableProperties(QVariantMap properties);

// The line (or object) printed for a status.
QString renderStatus(const status::StatusSnapshot& snapshot, StatusForm form);

class StatusFollower : public QObject {
    Q_OBJECT
public:
    explicit StatusFollower(StatusForm form);

    // Takes the elapsed time from the clock while a connection is timed, prints the line when it
    // changed, and waits for the next second while one is timed.
    void print();
    status::StatusSnapshot& snapshot() { return m_snapshot; }

public Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message);

private:
    status::StatusSnapshot m_snapshot;
    StatusForm m_form;
    QString m_printed;
    QTimer m_second;
    QString m_startText;
    QDateTime m_start;
};
