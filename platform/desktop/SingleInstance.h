// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One instance of a program per user: the instance is found through its name on the session
// bus where there is one, and through a lock on a file of its settings folder in any case.

#include "platform/desktop/ServiceBus.h"
#include "platform/storage/InstanceLock.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

struct InstanceAddress {
    QString busName;    // org.example.Program
    QString objectPath; // where the running instance answers showMethod
    QString interface;
    QString showMethod;
    QString lockPath; // a file in the settings folder
};

struct InstanceClaim {
    enum class Outcome {
        First,             // this start goes on: it holds the lock (if it could) and the name (if there is a bus)
        OtherShown,        // another instance runs and was asked to show its window
        OtherNotReachable, // another instance runs, but it cannot be asked: no bus shared with it
    };
    Outcome outcome = Outcome::First;
    // One line each for standard error, without the program's name.
    QStringList messages;
    // First: held for the program's life.
    std::unique_ptr<InstanceLock> lock;
    // First: the name is this process's on the session bus, held by `bus`.
    bool onBus = false;
    // First: the service's own connection to the session bus, kept for the program's life.
    std::unique_ptr<ServiceBus> bus;
    // Why there is no session bus to take the name on; empty where there is one.
    QString noBusReason;
};

// Needs the application object; no window of the program may exist yet.
InstanceClaim claimInstance(const InstanceAddress& address);

} // namespace platform
