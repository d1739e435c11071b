// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Services.h"

#include "dll_res/GetIcon.h"
#include "platform/desktop/MessageBox.h"

// Builds the set of services the program runs with; telephony is assigned before ras, because the
// dial-up object is made on that same telephony object.
MonitorServices MonitorServices::system() {
    MonitorServices services;
    services.boxes = platform::screenMessageBoxes();
    services.telephony = platform::tapi::systemTelephony();
    services.ras = std::make_shared<platform::ras::Ras>(services.telephony);
    services.clocks = platform::systemClocks();
    services.iconSource = &GetIcon;
    services.printer = platform::PrintOutput::systemQueue();
    return services;
}
