// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/TotalStore.h"

#include "logic/connection/StoredTotal.h"

namespace connection {

std::int32_t TotalStore::load() {
    const connection::StoredTotal stored = connection::loadStoredTotal();
    // No box, as ever; but what the user had is named, and kept at the next save.
    connection::reportUnreadTotal(stored);
    return stored.seconds;
}

void TotalStore::save(std::int32_t total) {
    connection::saveStoredTotal(total);
}

} // namespace connection
