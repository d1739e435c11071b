// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/TotalStore.h"

#include "logic/StoredTotal.h"

namespace logic {

std::int32_t TotalStore::load() {
    const monitor::StoredTotal stored = monitor::loadStoredTotal();
    // No box, as ever; but what the user had is named, and kept at the next save.
    monitor::reportUnreadTotal(stored);
    return stored.seconds;
}

void TotalStore::save(std::int32_t total) {
    monitor::saveStoredTotal(total);
}

} // namespace logic
