// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Services.h"

MonitorServices MonitorServices::system() {
    MonitorServices services;
    services.telephony = platform::tapi::systemTelephony();
    services.ras = std::make_shared<platform::ras::Ras>(services.telephony);
    services.clocks = platform::systemClocks();
    return services;
}
