// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <QDateTime>

#include <ctime>

namespace platform {

namespace {

// Reads the machine's wall and boot clocks behind the Clocks interface, through one shared
// stateless object that systemClocks() creates on its first call.
class SystemClocks final : public Clocks {
public:
    TDateTime now() const override { return fromQDateTime(QDateTime::currentDateTime()); }
    std::int64_t bootMsecs() const override {
        timespec now{};
        if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
            ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Whole milliseconds, the rest dropped: 12 s and 345678901 ns give 12345.
        return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
};

} // namespace

std::shared_ptr<const Clocks> systemClocks() {
    static const std::shared_ptr<const Clocks> clocks = std::make_shared<SystemClocks>();
    return clocks;
}

} // namespace platform
