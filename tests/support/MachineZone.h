// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The machine's zone changed for the calling thread alone: a private mount namespace whose /etc
// is an empty folder but for `localtime`, a link into the zone database that set() replaces as
// timedatectl does (a new link renamed over the old one). The machine's own /etc is not touched.

#include <QByteArray>
#include <QString>

namespace MachineZone {

// Enters the namespace (needs root); false with a reason when that is not possible.
bool enter(QString* why);
// /etc/localtime becomes a link to the zone database's `zone` ("Europe/Paris").
bool set(const QByteArray& zone, QString* why);

} // namespace MachineZone
