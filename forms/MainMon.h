// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: a one-line tool window with the line's status and the time. It shows the
// recorder (what is recorded, how long, the total) and forwards the design's names to it; the
// other windows are its own, built the first time they are needed.

#include "forms/Services.h"
#include "logic/allowance/BillingPeriod.h"
#include "logic/history/HistoryLines.h"
#include "logic/status/StatusTexts.h"
#include "platform/DateTime.h"
#include "platform/desktop/Icon.h"
#include "platform/line/Tapi.h"
#include "platform/storage/Profile.h"
#include "recorder/Recorder.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class TAboutBox;
class TForm2;
class TSettingsForm;

namespace allowance {
class AllowanceWatch;
}
namespace platform {
class TTrayIcon;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the layout, puts the tray icon in place, then runs FormCreate, which starts
    // `recorder`; it outlives the window.
    TForm1(MonitorServices services, recorder::Recorder& recorder, QWidget* parent = nullptr);
    // The same with a recorder of its own, built with the services.
    explicit TForm1(MonitorServices services, QWidget* parent = nullptr);
    // Runs FormDestroy, which stops the recorder.
    ~TForm1() override;

    // Start-up and shutdown.
    void FormCreate();
    void FormDestroy();
    void InitMonitor();
    void EndMonitor();

    // Durations.
    QString IntToMonitor(std::int32_t seconds);
    std::int32_t MonitorToInt(const QString& text);

    // Accounting and the running total: the recorder's.
    void MConnect() { m_recorder.MConnect(); }
    void MDisConnect() { m_recorder.MDisConnect(); }
    std::int32_t LoadTotaly() { return m_recorder.LoadTotaly(); }
    void SaveTotaly(std::int32_t total) { m_recorder.SaveTotaly(total); }
    QString GetConnections() { return m_recorder.GetConnections(); }

    // The history file: the recorder's store, shown in the history window.
    void LoadListView();
    void SaveListView() { m_recorder.history().save(); }
    void LoadListVue(const QString& nodeText);
    QString FindMot(const QString& text);
    QString GetDayTime(const QString& line);

    // The tray animation.
    void MonitorIcon();

    // The allowance of [Allowance], the recorder's: read at the start and at every change of the
    // settings file.
    void startAllowance();
    // The tooltip's lines of the allowance, without I/O; empty without an allowance.
    QString allowanceTip();
    // A desktop notification, else the tray's message; false when neither could be shown.
    bool tellUser(const QString& summary, const QString& text, bool critical);
    allowance::AllowanceWatch* allowanceWatch() const { return m_recorder.allowanceWatch(); }
    std::optional<allowance::RunningConnection> runningConnection() const { return m_recorder.runningConnection(); }
    std::optional<usage::Volume> liveVolume() const { return m_recorder.liveVolume(); }

    // The line watcher: the recorder's.
    void startLineWatcher() { m_recorder.startLineWatcher(); }
    void stopLineWatcher() { m_recorder.stopLineWatcher(); }

    // Handlers.
    void Timer1Timer();
    void About1Click();
    void AlwaysonTop1Click();
    void Total1Click();
    void Reduced1Click();
    void History1Click();
    void Settings1Click();
    void help1Click();
    void Exit1Click();

    // Controls.
    QLabel* Label1 = nullptr;
    QLabel* MonTime = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* About1 = nullptr;
    QAction* AlwaysonTop1 = nullptr;
    QAction* Total1 = nullptr;
    QAction* Reduced1 = nullptr;
    QAction* History1 = nullptr;
    QAction* Settings1 = nullptr;
    QAction* help1 = nullptr;
    QAction* Exit1 = nullptr;
    QTimer* Timer1 = nullptr;
    platform::TTrayIcon* TrayIcon1 = nullptr;

    // What the window shows: the recorder's state, read through the design's names.
    recorder::Recorder& recorder() { return m_recorder; }
    connection::ConnectionAccounting& accounting() { return m_recorder.accounting(); }
    history::HistoryStore& history() { return m_recorder.history(); }
    // What the window was built with, for the windows it opens.
    const MonitorServices& services() const { return m_services; }
    platform::TDateTime ConnectStart() const { return m_recorder.accounting().connectStart(); }
    std::int32_t TotalSeconds() const { return m_recorder.accounting().totalSeconds(); }
    const QString& ConnectionName() const { return m_recorder.accounting().connectionName(); }
    bool AllRas() const { return m_recorder.accounting().enabled(); }
    const history::HistoryLineList& HistoryLines() const { return m_recorder.history().lines(); }
    std::unique_ptr<platform::ProfileFile> SettingsFile;
    std::int32_t IconFrame = 1;
    const platform::tapi::HLINEAPP& LineApp;
    const platform::tapi::HLINE& LineHandle;

    // The other windows, each built the first time it is needed and gone with this one.
    TForm2& historyWindow();
    TSettingsForm& settingsWindow();
    TAboutBox& aboutWindow();
    // The history window if it was built; none else.
    TForm2* builtHistoryWindow() const { return m_form2.get(); }

    // Shown (the Minimized tick taken off when that hid it), raised and given the keyboard: a
    // second start, the bus's Show, a click or the keyboard's activation of the tray icon.
    void bringToFront();

    // The window's stay-on-top state as applied by the tick.
    bool stayOnTop() const;
    // Whether a connection is being logged: the recorder's status text, which Label1 shows.
    bool isLogging() const;
    // The application's title, "Konnarit" unless it was set otherwise.
    static QString programTitle();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the window does when the recorder says something.
    void followRecorder();
    void connectionStarted();
    void connectionEnded();
    void createControls();
    void createMenu();
    void createTray();
    void setStayOnTop(bool onTop);
    // Shows or hides the window after the Minimized tick and the tray host.
    void applyVisibility();
    // Shown, normal and at its place, whatever the window manager made of it.
    void showWindow();
    // The commands that open a modal window, greyed while one is open.
    void greyModalCommands();
    void placeMonTime();
    // The history window brought up to date after a reload: filled while it is shown, and left
    // for its next opening while hidden (the lines are still checked, so a bad one is named).
    void refreshHistoryWindow();
    TForm1(MonitorServices services, std::unique_ptr<recorder::Recorder> own, recorder::Recorder* shared,
           QWidget* parent);
    // What the recorder's stop left unsaved, shown.
    void saveWhatIsLeft(const QStringList& problems);

    MonitorServices m_services;
    std::unique_ptr<recorder::Recorder> m_ownRecorder;
    recorder::Recorder& m_recorder;
    std::unique_ptr<TAboutBox> m_aboutBox;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TSettingsForm> m_settingsForm;
    bool m_noTrayHostSaid = false;
    bool m_modalGreyed = false;
    // What the tick last showed and what it was built from: the texts are built again only when
    // one of their parts changes, not four times a second.
    status::StatusInput m_statusInput;
    status::StatusTexts m_status;
    bool m_statusBuilt = false;
};
