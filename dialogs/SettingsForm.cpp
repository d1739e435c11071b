// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsForm.h"

// Publishes the dialog through a global pointer; a later instance takes it over, and the older
// one's destructor then leaves it alone.
TSettingsForm* SettingsForm = nullptr;

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    setGeometry(356, 230, 355, 265);
    SettingsForm = this;
}

TSettingsForm::~TSettingsForm() {
    if (SettingsForm == this)
        SettingsForm = nullptr;
}
