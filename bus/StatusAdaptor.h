// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The status service's interface as the bus sees it: its properties, methods and signals, kept
// apart from the service so that the bus's Properties calls are answered for this interface
// alone. An unknown interface gets UnknownInterface and every property is read-only
// (PropertyReadOnly), as the bus's standard errors say; exported from the service itself, the
// properties were given for any interface asked.

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace bus {

class StatusService;

class StatusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.konnarit.Konnarit1")
    Q_PROPERTY(QString State READ state)
    Q_PROPERTY(QString StatusText READ statusText)
    Q_PROPERTY(QString ConnectionName READ connectionName)
    Q_PROPERTY(QString ConnectionStart READ connectionStart)
    Q_PROPERTY(qlonglong Elapsed READ elapsed)
    Q_PROPERTY(qlonglong TotalSeconds READ totalSeconds)
    Q_PROPERTY(qlonglong PeriodSeconds READ periodSeconds)
    Q_PROPERTY(qulonglong PeriodBytes READ periodBytes)
    Q_PROPERTY(qlonglong AllowanceSeconds READ allowanceSeconds)
    Q_PROPERTY(qulonglong AllowanceBytes READ allowanceBytes)
    Q_PROPERTY(qlonglong ProjectedSeconds READ projectedSeconds)
    Q_PROPERTY(qulonglong ProjectedBytes READ projectedBytes)
    Q_PROPERTY(qulonglong ReceivedBytes READ receivedBytes)
    Q_PROPERTY(qulonglong SentBytes READ sentBytes)
    Q_PROPERTY(QString HistoryFile READ historyFile)
    Q_PROPERTY(QList<QVariantMap> Plans READ plans)

public:
    // A child of the service, which relays its signals.
    explicit StatusAdaptor(StatusService& service);

    QString state() const;
    QString statusText() const;
    QString connectionName() const;
    QString connectionStart() const;
    qlonglong elapsed() const;
    qlonglong totalSeconds() const;
    qlonglong periodSeconds() const;
    qulonglong periodBytes() const;
    qlonglong allowanceSeconds() const;
    qulonglong allowanceBytes() const;
    qlonglong projectedSeconds() const;
    qulonglong projectedBytes() const;
    qulonglong receivedBytes() const;
    qulonglong sentBytes() const;
    QString historyFile() const;
    QList<QVariantMap> plans() const;

public Q_SLOTS:
    void Show();
    void Toggle();
    void ShowHistory();
    void WatchCounters();
    void UnwatchCounters();
    void HandOver();

Q_SIGNALS:
    void ConnectionStarted(const QString& name, const QString& start);
    void ConnectionEnded(const QString& name, const QString& start, const QString& end, qlonglong seconds,
                         qulonglong received, qulonglong sent);

private:
    StatusService& m_service;
};

} // namespace bus
