// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Dial-up connection names in the form the monitor reads them: one record per connected link
// of the line (the links whose names match the line's patterns and that are UP, RUNNING and
// LOWER_UP), in a stable order. While the line is open they come from its link table, with
// the name each call had while it was up, and asking opens and reads nothing; without it the
// kernel is asked.

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::ras {

constexpr std::uint32_t RAS_MaxEntryName = 256;
constexpr std::uint32_t RAS_MaxDeviceType = 16;
constexpr std::uint32_t RAS_MaxDeviceName = 128;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_BUFFER_TOO_SMALL = 603;
constexpr std::uint32_t ERROR_INVALID_SIZE = 632;

struct RASCONNA {
    std::uint32_t dwSize;
    std::uint32_t hrasconn;
    char szEntryName[RAS_MaxEntryName + 1];
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
};
static_assert(sizeof(RASCONNA) == 412);
static_assert(offsetof(RASCONNA, szEntryName) == 8);

// 0 on success; 603 when there are more connections than `*lpcb` bytes hold (the records that
// fit are filled, `*lpcConnections` says how many there are, `*lpcb` is set to the size needed);
// 632 when lprasconn->dwSize is not 412; 87 for a missing count or size (or a missing buffer
// with a non-zero size). Entry names have no control characters and at most 256 bytes.
std::uint32_t RasEnumConnectionsA(RASCONNA* lprasconn, std::uint32_t* lpcb, std::uint32_t* lpcConnections);

// Test seam: a source of entry names used instead of the system's links; empty gives the system back.
void setConnectionSource(std::function<QStringList()> source);

} // namespace platform::ras
