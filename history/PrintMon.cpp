// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/PrintMon.h"

// Sets up the fixed-size history dialog and keeps the global pointer on the newest one until that
// is destroyed.
TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("History"));
    setFixedSize(609, 305);
    Form2 = this;
}

void TForm2::historyReloaded() {}

TForm2::~TForm2() {
    if (Form2 == this)
        Form2 = nullptr;
}
