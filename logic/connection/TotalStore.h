// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The running total of connected seconds in the user's hive: key "Tavq001\Identification",
// value "Total", a decimal text.

#include <cstdint>

namespace connection {

class TotalStore {
public:
    virtual ~TotalStore() = default;
    // What the hive holds; 0 where there is no readable number. A read never fails.
    virtual std::int32_t load();
    // Raises platform::RegistryError naming the hive and the reason.
    virtual void save(std::int32_t total);
};

} // namespace connection
