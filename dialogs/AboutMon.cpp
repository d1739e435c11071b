// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/AboutMon.h"

// Publishes the newest box through a global pointer, which its destructor clears only if it still
// names that box.
TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Konnarit"));
    setFixedSize(312, 273);
    AboutBox = this;
}

TAboutBox::~TAboutBox() {
    if (AboutBox == this)
        AboutBox = nullptr;
}
