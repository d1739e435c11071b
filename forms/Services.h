// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the windows read of the machine around them and ask of it. The program builds the
// system's once and hands them to every window it makes; a test builds its own (the doubles are
// in tests/support) and hands those in, so no window reaches for a process-wide stand-in.

#include "platform/Clock.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"

#include <memory>

struct MonitorServices {
    // The telephony line the main window watches, and the dial-up connections it names.
    std::shared_ptr<platform::tapi::Telephony> telephony;
    std::shared_ptr<platform::ras::Ras> ras;

    // The machine's own: what the program runs with.
    static MonitorServices system();

    // The wall clock and the boot clock; the logic the windows own reads these.
    std::shared_ptr<const platform::Clocks> clocks;
};
