// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The about box: the product, its maker, the version, the mail link and three facts about this
// machine. Shown modally; while it is up it keeps the tray icon turning.

#include "forms/Services.h"

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace platform {
class TUrlLabel;
}

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // `animateTray` turns the tray icon one picture on, every tick while the box is up.
    explicit TAboutBox(MonitorServices services, std::function<void()> animateTray = {}, QWidget* parent = nullptr);
    ~TAboutBox() override;

    // Handlers.
    void FormCreate();
    void Timer1Timer();
    void OKButtonClick();

    // Controls.
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Shape1 = nullptr;
    QWidget* Shape2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Notice = nullptr;
    platform::TUrlLabel* UrlLabel2 = nullptr;
    QWidget* Bevel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* OKButton = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createControls();

    MonitorServices m_services;
    std::function<void()> m_animateTray;

    bool m_placed = false;
};
