// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The running total in the user's hive: key "Tavq001\Identification", value "Total", a text in
// decimal. A value that cannot be read counts as 0 without a box, as it always did, but what the
// user had is not lost: the next write keeps it beside the total as "TotalUnread".

#include <QString>

#include <cstdint>

namespace connection {

struct StoredTotal {
    std::int32_t seconds = 0; // 0 when there is none or it cannot be read
    QString unreadText;       // the stored text, when it is there and cannot be read; else empty
    QString why;              // why it cannot be read, as a sentence
};

// Reads it, creating the key "Tavq001" (not its subkey) as every read does.
StoredTotal loadStoredTotal();
// Writes it; an unreadable total that stands there is first kept as "TotalUnread". Raises
// platform::RegistryError naming the hive and the reason.
void saveStoredTotal(std::int32_t total);

// The line that tells of an unreadable total on standard error: the hive, the value and why.
QString unreadTotalNotice(const StoredTotal& total);
// Writes it there, once for each unreadable text a run meets; nothing for a readable total.
void reportUnreadTotal(const StoredTotal& total);

} // namespace connection
