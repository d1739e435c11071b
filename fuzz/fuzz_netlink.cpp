// SPDX-License-Identifier: GPL-3.0-or-later
// The routing-socket parser: any datagram, no read outside it, names within their bounds.
#include "FuzzInput.h"
#include "platform/line/Netlink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = platform::netlink::parseMessages(QByteArrayView(data, qsizetype(size)));
    for (const auto& message : result.messages)
        fuzz::check(message.name.size() <= platform::netlink::MaxNameLength && !message.name.contains('\0'),
                    "a link name out of bounds");
    return 0;
}
