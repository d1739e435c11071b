// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the windows read of the machine around them and ask of it. The program builds the
// system's once and hands them to every window it makes; a test builds its own (the doubles are
// in tests/support) and hands those in, so no window reaches for a process-wide stand-in.

#include "platform/Clock.h"
#include "platform/desktop/Icon.h"
#include "platform/desktop/Printer.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/UrlLabel.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"
#include "platform/storage/MachineInfo.h"
#include "platform/storage/Registry.h"
#include "recorder/Recorder.h"

#include <functional>
#include <memory>

namespace platform {
class MessageBoxes;
}

struct MonitorServices {
    // Every field is set by system(); a test starts from it and puts its doubles in.

    // Every box a window shows, its handlers' error boxes included.
    std::shared_ptr<platform::MessageBoxes> boxes;
    // The telephony line the main window watches, and the dial-up connections it names.
    std::shared_ptr<platform::tapi::Telephony> telephony;
    std::shared_ptr<platform::ras::Ras> ras;
    // The tray icon's: whether a tray host is there (empty: ask the desktop), and who sees each
    // add, modify and delete of the icon (nobody when empty).
    platform::TTrayIcon::Hooks tray;
    // Where the tray pictures come from, by name ("ICON_1" ...); empty: the resource library.
    std::function<platform::HICON(const char* name)> iconSource;
    // Where the history report is printed: the system's default queue, or a PDF file.
    platform::PrintOutput printer;
    // Who opens the about box's mail link; empty: the desktop.
    platform::TUrlLabel::Opener openUrl;
    // The machine's, for the about box: the root its facts are read from, and where
    // HKEY_LOCAL_MACHINE is made from.
    platform::RootKey machineRoot = platform::RootKey::LocalMachine;
    platform::machine::Sources machine;

    // The wall clock and the boot clock; the logic the windows own reads these.
    std::shared_ptr<const platform::Clocks> clocks;

    // The machine's own: what the program runs with.
    static MonitorServices system();
    // What the recorder the windows show is built with.
    recorder::Recorder::Services recorderServices() const { return {telephony, ras, clocks}; }
};
