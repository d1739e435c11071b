// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings dialog.

#include <QDialog>

// A dialog reached through the global pointer, which is null while none exists.
class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget* parent = nullptr);
    ~TSettingsForm() override;
};

extern TSettingsForm* SettingsForm;
