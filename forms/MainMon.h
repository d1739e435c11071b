// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: a one-line tool window with the line's status and the time, the owner of
// the program-wide state and of the operations the other windows call on Form1.

#include "forms/Services.h"
#include "logic/BillingPeriod.h"
#include "logic/ConnectionAccounting.h"
#include "logic/HistoryLines.h"
#include "logic/HistoryStore.h"
#include "logic/LineCalls.h"
#include "logic/StatusTexts.h"
#include "logic/TotalStore.h"
#include "platform/DateTime.h"
#include "platform/desktop/Icon.h"
#include "platform/line/Tapi.h"
#include "platform/storage/Profile.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace logic {
class AllowanceWatch;
}
namespace platform {
class TTrayIcon;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the layout, puts the tray icon in place, then runs FormCreate.
    explicit TForm1(MonitorServices services, QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TForm1() override;

    // Start-up and shutdown.
    void FormCreate();
    void FormDestroy();
    void InitMonitor();
    void EndMonitor();

    // Durations.
    QString IntToMonitor(std::int32_t seconds);
    std::int32_t MonitorToInt(const QString& text);

    // Accounting and the running total.
    void MConnect();
    void MDisConnect();
    std::int32_t LoadTotaly();
    void SaveTotaly(std::int32_t total);
    QString GetConnections();

    // The history file.
    void LoadListView();
    void SaveListView();
    void LoadListVue(const QString& nodeText);
    QString FindMot(const QString& text);
    QString GetDayTime(const QString& line);

    // The tray animation.
    void MonitorIcon();

    // The allowance of [Allowance]: read at the start and at every change of the settings file;
    // the period's use is computed again when a connection starts or ends.
    void startAllowance();
    // The tooltip's lines of the allowance, without I/O; empty without an allowance.
    QString allowanceTip();
    // A desktop notification, else the tray's message; false when neither could be shown.
    bool tellUser(const QString& text, bool critical);
    logic::AllowanceWatch* allowanceWatch() const { return m_allowance.get(); }
    // The running connection for the allowance: its start, seconds and billed bytes so far.
    std::optional<logic::RunningConnection> runningConnection() const;

    // What the running call has carried so far, read from the line's counters every ten seconds
    // while a connection is timed and someone shows or checks them (a data allowance, the
    // status service); none before the first reading.
    std::optional<usage::Volume> liveVolume() const { return m_liveVolume; }
    // The status service is on the bus: it shows the running connection's bytes.
    void setCountersWanted(bool wanted);

    // The line watcher.
    void startLineWatcher();
    void stopLineWatcher();
    void lineEvent(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t dwParam1);
    // "Logging: " and the name of the program that made the call, as the call record tells it.
    QString loggingText(std::uint32_t call);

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

    // Program-wide state. The accounting and the history are the logic's; the design's names read
    // them, and the other windows change them through the logic.
    logic::ConnectionAccounting& accounting() { return *m_accounting; }
    logic::HistoryStore& history() { return *m_history; }
    // What the window was built with, for the windows it opens.
    const MonitorServices& services() const { return m_services; }
    platform::TDateTime ConnectStart() const { return m_accounting->connectStart(); }
    std::int32_t TotalSeconds() const { return m_accounting->totalSeconds(); }
    const QString& ConnectionName() const { return m_accounting->connectionName(); }
    bool AllRas() const { return m_accounting->enabled(); }
    const history::HistoryLineList& HistoryLines() const { return m_history->lines(); }
    std::unique_ptr<platform::ProfileFile> SettingsFile;
    std::int32_t IconFrame = 1;
    platform::tapi::HLINEAPP LineApp = 0;
    platform::tapi::HLINE LineHandle = 0;

    // What builds the other windows, which the program does once the main window is on the
    // screen; a command that needs one of them before then builds them first.
    void setHiddenWindowsBuilder(std::function<void()> build) { m_hiddenWindows = std::move(build); }
    void buildHiddenWindows();

    // Shown (the Minimized tick taken off when that hid it), raised and given the keyboard: a
    // second start, the bus's Show, a click or the keyboard's activation of the tray icon.
    void bringToFront();

    // The window's stay-on-top state as applied by the tick.
    bool stayOnTop() const;
    // Whether a connection is being logged, read from the status text as the watcher wrote it.
    bool isLogging() const;
    // The application's title, "Konnarit" unless it was set otherwise.
    static QString programTitle();

Q_SIGNALS:
    // After each call-state message of the line: the status text, and the connection, may have changed.
    void lineStateChanged();
    // A new reading of the running call's counters.
    void liveVolumeChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createAccounting();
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
    // The volumes of `lines` from Monitor.usage, read again when it changed.
    usage::LineVolumes historyVolumes(const history::HistoryLineList& lines);
    void saveWhatIsLeft();
    // What the journals of a program killed before left: recorded, and said.
    void recoverConnections();
    // What the call carried, as the line counted it; none when it did not.
    std::optional<usage::Volume> callVolume(platform::tapi::HCALL call);
    // The telephony line the window was built with.
    platform::tapi::Telephony& telephony() { return *m_services.telephony; }
    // The live counters' timer runs only while a connection is timed and they are wanted.
    void updateCounterTimer();
    void readLiveCounters();

    MonitorServices m_services;
    std::unique_ptr<logic::HistoryStore> m_history;
    std::unique_ptr<logic::TotalStore> m_totalStore;
    std::unique_ptr<logic::ConnectionAccounting> m_accounting;
    std::unique_ptr<logic::AllowanceWatch> m_allowance;
    std::unique_ptr<logic::ConnectionJournal> m_journal;
    // The connected calls of the line and the one being timed.
    logic::LineCalls m_lineCalls;
    std::function<void()> m_hiddenWindows;
    // The call whose end MDisConnect is recording, while it does.
    platform::tapi::HCALL m_endingCall = 0;
    std::optional<usage::Volume> m_liveVolume;
    bool m_countersForStatus = false;
    QTimer* m_countersTimer = nullptr;
    QTimer* m_countersFollowUp = nullptr;
    bool m_noTrayHostSaid = false;
    bool m_modalGreyed = false;
    // What the tick last showed and what it was built from: the texts are built again only when
    // one of their parts changes, not four times a second.
    logic::StatusInput m_statusInput;
    logic::StatusTexts m_status;
    bool m_statusBuilt = false;
};

// The single main window.
extern TForm1* Form1;

// The line callback handed to the telephony layer.
void LineCallback(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t dwCallbackInstance, std::uint32_t dwParam1,
                  std::uint32_t dwParam2, std::uint32_t dwParam3);
