// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the routing-socket parser: any bytes, no read outside them.
#include "platform/line/Netlink.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result =
        platform::netlink::parseMessages(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const auto& message : result.messages) {
        if (message.name.size() > platform::netlink::MaxNameLength || message.name.contains('\0'))
            __builtin_trap();
    }
    return 0;
}
