// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real NetworkManager for a test, in the private network and mount namespace and on the private
// system bus of tests/support/nm-sandbox: the test's executable runs itself again inside it
// (NmSandbox::main), and there makes veth pairs, connections and traffic.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace NmSandbox {

// Inside the sandbox, or why the test cannot run there (needs root and the network manager).
bool inside();
QString whyNot();
// The sandbox's folder: NetworkManager's configuration, state and log (nm.log).
QString folder();

// Runs `run` (QTest::qExec of the test) inside the sandbox: from outside it starts the sandbox
// with this executable and its arguments and gives its exit status; where the sandbox cannot be
// had, `run` runs here and the test skips with whyNot().
int main(int argc, char** argv, int (*run)(int, char**));

// Runs a program to its end; false with its output as the reason when it fails.
bool run(const QString& program, const QStringList& arguments, QString* why);
// A veth pair whose first end the network manager manages, the second up.
bool makeVeth(const QByteArray& name, const QByteArray& peer, QString* why);
// An ethernet connection on `interface`, not started by itself, without IP (so that nothing but
// the test's frames cross the link), metered "yes", "no" or "unknown".
bool addConnection(const QString& id, const QByteArray& interface, const QString& metered, QString* why);
// Ethernet frames of these sizes (at least 60 bytes each) sent out of `interface`: the kernel
// counts them as sent there and as received at its veth peer.
bool sendFrames(const QByteArray& interface, const std::vector<int>& sizes, QString* why);
// The process of the network manager on the sandbox's bus (0 when none is there), its stop and
// a new start with the sandbox's configuration.
qint64 managerPid();
bool stopManager(QString* why);
bool startManager(QString* why);

} // namespace NmSandbox
