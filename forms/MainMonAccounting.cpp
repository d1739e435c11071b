// SPDX-License-Identifier: GPL-3.0-or-later
// What the window does when the recorder says something: the status text, the History command
// greyed while a connection is timed, the recorder's errors and notices shown.
#include "forms/MainMon.h"

#include "forms/PrintMon.h"
#include "logic/allowance/AllowanceWarnings.h"
#include "platform/Errors.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/Notification.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

namespace {

// A failed step of a connection's accounting must not cost the connection: the error is shown
// once the line callback has returned, and the remaining steps run.
void showLater(const std::shared_ptr<platform::MessageBoxes>& boxes, const QString& text) {
    QTimer::singleShot(0, [boxes, text] { platform::showException(*boxes, platform::Error(text)); });
}

} // namespace

void TForm1::followRecorder() {
    recorder::Recorder* r = &m_recorder;
    connect(r, &recorder::Recorder::statusTextChanged, Label1, &QLabel::setText);
    connect(r, &recorder::Recorder::connectionStarted, this, [this] { connectionStarted(); });
    connect(r, &recorder::Recorder::connectionEnded, this, [this] { connectionEnded(); });
    connect(r, &recorder::Recorder::problem, this,
            [boxes = m_services.boxes](const QString& text) { showLater(boxes, text); });
    connect(r, &recorder::Recorder::connectionRecovered, this, [boxes = m_services.boxes](const QString& text) {
        // Said once the window is up, not in the middle of the start.
        QTimer::singleShot(0, [boxes, text] {
            platform::Notification notification;
            notification.appName = programTitle();
            notification.summary = QStringLiteral("Connection recorded");
            notification.body = text;
            if (!platform::sendNotification(notification))
                boxes->show(text, platform::MessageBox::Icon::Information, platform::MessageBox::Ok,
                            platform::MessageBox::Ok);
        });
    });
    // A warning nobody was shown stays due; the allowance's watch says it on standard error meanwhile.
    r->setAllowanceTeller([this](const QString& summary, const QString& body, bool critical) {
        bool shown = false;
        platform::guarded(m_services.boxes, [&] { shown = tellUser(summary, body, critical); });
        return shown;
    });
    connect(r, &recorder::Recorder::allowanceProblem, this, [this](const QString& text) {
        platform::guarded(m_services.boxes, [&] { tellUser(programTitle(), text, false); });
    });
}

void TForm1::connectionStarted() {
    try {
        refreshHistoryWindow();
    } catch (const std::exception& error) {
        showLater(m_services.boxes, QString::fromUtf8(error.what()));
    }
    History1->setEnabled(false);
}

void TForm1::connectionEnded() {
    History1->setEnabled(true);
    IconFrame = 1;
    MonitorIcon();
}
