// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings dialog: shows the running total and replaces it with one typed as hh:mm:ss.
// Modeless; closing it only hides it.

#include "forms/Services.h"
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace platform {
class TMaskEdit;
}

namespace recorder {
class Recorder;
}

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    // Shows and sets the total of `recorder`, which outlives it.
    TSettingsForm(MonitorServices services, recorder::Recorder& recorder, QWidget* parent = nullptr);
    ~TSettingsForm() override;

    // Handlers.
    void FormShow();
    void SpeedButton1Click();
    void BitBtn1Click();

    // Controls.
    QGroupBox* Settings = nullptr;
    QLabel* LabelTotal = nullptr;
    QLabel* Label1 = nullptr;
    platform::TMaskEdit* ResetTotal = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createControls();

    MonitorServices m_services;
    recorder::Recorder& m_recorder;
    void fitOuterSize();
    void fixClientSize(const QSize& size);

    bool m_outerSizeFitted = false;
};
