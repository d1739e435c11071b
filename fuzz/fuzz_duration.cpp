// SPDX-License-Identifier: GPL-3.0-or-later
// The duration texts: any text reads as a duration or not at all, within the two-digit fields,
// and every count of seconds whose hours fit two digits reads back from its text.
#include "FuzzInput.h"
#include "logic/monitor/Duration.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    if (const auto seconds = monitor::durationToSeconds(text))
        fuzz::check(qAbs(*seconds) <= 99 * 3600 + 99 * 60 + 99, "a duration beyond its two-digit fields");

    if (size >= sizeof(std::int32_t)) {
        std::int32_t seconds;
        std::memcpy(&seconds, data, sizeof seconds);
        const QString written = monitor::secondsToDuration(seconds);
        if (seconds >= 0 && seconds < 100 * 3600)
            fuzz::check(monitor::durationToSeconds(written) == seconds, "a duration text that does not read back");
    }
    return 0;
}
