// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The running total kept in memory, as the hive would keep it; its saves are counted, and can be
// made to fail as a hive that cannot be written does.

#include "logic/connection/TotalStore.h"
#include "platform/Errors.h"

#include <QString>

#include <cstdint>

class MemoryTotal final : public connection::TotalStore {
public:
    std::int32_t load() override { return stored; }
    void save(std::int32_t total) override {
        if (failSaves)
            throw platform::RegistryError(QStringLiteral("the hive cannot be written"));
        stored = total;
        ++saves;
    }
    std::int32_t stored = 0;
    int saves = 0;
    bool failSaves = false;
};
