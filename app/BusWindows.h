// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the session bus may ask of the windows, done by the main window.

#include "bus/StatusService.h"

class TForm1;

class BusWindows : public bus::Windows {
public:
    explicit BusWindows(TForm1& form) : m_form(form) {}
    void show() override;
    void toggle() override;
    bool showHistory() override;

private:
    TForm1& m_form;
};
