// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Dial-up connection names in the form the monitor reads them: one record per connected link
// of the line (the links whose names match the line's patterns and that are UP, RUNNING and
// LOWER_UP), in a stable order. While the line is open they come from its link table, with
// the name each call had while it was up, and asking opens and reads nothing; without it the
// kernel is asked.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::tapi {
class Telephony;
}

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

class Ras {
public:
    // Entry names that stand for the connections, in their order.
    using Names = std::function<QStringList()>;

    // The connections of `telephony`'s open line, else of the system's links, named from pppd's
    // files under `systemRoot` (empty: the machine's own /run and /proc). `names`, when given,
    // answers instead of both. `telephony` may be null: the system's links are asked.
    explicit Ras(std::shared_ptr<tapi::Telephony> telephony, Names names = {}, QString systemRoot = {});

    // 0 on success; 603 when there are more connections than `*lpcb` bytes hold (the records that
    // fit are filled, `*lpcConnections` says how many there are, `*lpcb` is set to the size
    // needed); 632 when lprasconn->dwSize is not 412; 87 for a missing count or size (or a missing
    // buffer with a non-zero size). Entry names have no control characters and at most 256 bytes.
    std::uint32_t RasEnumConnectionsA(RASCONNA* lprasconn, std::uint32_t* lpcb, std::uint32_t* lpcConnections);

private:
    struct Connection {
        std::uint32_t handle;
        QByteArray entryName;
        QByteArray deviceName;
    };
    // A link the system was asked about, named once per connection.
    struct Named {
        QByteArray interfaceName;
        QByteArray entryName;
    };

    std::vector<Connection> connections();

    std::shared_ptr<tapi::Telephony> m_telephony;
    Names m_names;
    QString m_systemRoot;
    std::map<int, Named> m_named;
};

} // namespace platform::ras
