// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus/StatusAdaptor.h"

#include "bus/StatusService.h"

namespace bus {

// The service is passed twice: as the QObject parent, which makes this its adaptor on the bus and
// the owner that deletes it, and as the reference the calls below go through.
StatusAdaptor::StatusAdaptor(StatusService& service) : QDBusAbstractAdaptor(&service), m_service(service) {
    // Connects the parent's signals to those of the same signature here, so nothing in this class
    // emits them. A signal whose parameters differ between the two classes would no longer reach
    // the bus.
    setAutoRelaySignals(true);
}

QString StatusAdaptor::state() const {
    return m_service.state();
}
QString StatusAdaptor::statusText() const {
    return m_service.statusText();
}
QString StatusAdaptor::connectionName() const {
    return m_service.connectionName();
}
QString StatusAdaptor::connectionStart() const {
    return m_service.connectionStart();
}
// Computed at the read: PropertiesChanged never carries it, so a client that shows it has to ask
// again or count on from ConnectionStart.
qlonglong StatusAdaptor::elapsed() const {
    return m_service.elapsed();
}
qlonglong StatusAdaptor::totalSeconds() const {
    return m_service.totalSeconds();
}
qlonglong StatusAdaptor::periodSeconds() const {
    return m_service.periodSeconds();
}
qulonglong StatusAdaptor::periodBytes() const {
    return m_service.periodBytes();
}
qlonglong StatusAdaptor::allowanceSeconds() const {
    return m_service.allowanceSeconds();
}
qulonglong StatusAdaptor::allowanceBytes() const {
    return m_service.allowanceBytes();
}
qlonglong StatusAdaptor::projectedSeconds() const {
    return m_service.projectedSeconds();
}
qulonglong StatusAdaptor::projectedBytes() const {
    return m_service.projectedBytes();
}
qulonglong StatusAdaptor::receivedBytes() const {
    return m_service.receivedBytes();
}
qulonglong StatusAdaptor::sentBytes() const {
    return m_service.sentBytes();
}
QString StatusAdaptor::historyFile() const {
    return m_service.historyFile();
}

// Each read takes a whole new snapshot in the service.
QList<QVariantMap> StatusAdaptor::plans() const {
    return m_service.plans();
}

// The service's QDBusContext is the call's while these run: the toolkit gives an adaptor's call
// to its parent.
void StatusAdaptor::Show() {
    m_service.Show();
}
void StatusAdaptor::Toggle() {
    m_service.Toggle();
}
void StatusAdaptor::ShowHistory() {
    m_service.ShowHistory();
}
void StatusAdaptor::WatchCounters() {
    m_service.WatchCounters();
}
void StatusAdaptor::UnwatchCounters() {
    m_service.UnwatchCounters();
}

// Returns before the hand-over runs, since the service only queues it.
void StatusAdaptor::HandOver() {
    m_service.HandOver();
}

} // namespace bus
