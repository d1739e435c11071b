// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history window.

#include <QDialog>

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Called by Form1 after HistoryLines has been reloaded from the file.
    void historyReloaded();
};

extern TForm2* Form2;
