// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The running total as it stands in the hive of the settings folder (HOME as the test set it),
// read and written the way the program's own store does.

#include "platform/storage/Registry.h"

#include <QString>

#include <cstdint>

// The stored total, or -1 where the hive has no key for it.
inline std::int32_t hiveTotal() {
    platform::Registry registry;
    if (!registry.openKey(QStringLiteral("\\Tavq001\\Identification"), false))
        return -1;
    return registry.readString(QStringLiteral("Total")).toInt();
}

// Stores `text` as the total, as a hand edit of the hive would.
inline void setHiveTotal(const QString& text) {
    platform::Registry registry;
    registry.openKey(QStringLiteral("Tavq001\\Identification"), true);
    registry.writeString(QStringLiteral("Total"), text);
}
