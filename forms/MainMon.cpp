// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/MainMon.h"

#include "forms/AboutMon.h"
#include "forms/DesignFont.h"
#include "forms/PrintMon.h"
#include "forms/SettingsForm.h"
#include "logic/allowance/AllowanceWatch.h"
#include "logic/history/HistoryFile.h"
#include "platform/DateTime.h"
#include "platform/desktop/AccessibleFrame.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/Help.h"
#include "platform/desktop/StoredPicture.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/WindowState.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

QLabel* makeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Status texts carry names from outside; they must never be taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setContextMenuPolicy(Qt::DefaultContextMenu);
    return label;
}

} // namespace

TForm1::TForm1(MonitorServices services, recorder::Recorder& recorder, QWidget* parent)
    : TForm1(std::move(services), nullptr, &recorder, parent) {}

TForm1::TForm1(MonitorServices services, QWidget* parent)
    : TForm1(services, std::make_unique<recorder::Recorder>(services.recorderServices()), nullptr, parent) {}

TForm1::TForm1(MonitorServices services, std::unique_ptr<recorder::Recorder> own, recorder::Recorder* shared,
               QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      LineApp((shared ? *shared : *own).lineApp()), LineHandle((shared ? *shared : *own).lineHandle()),
      m_services(std::move(services)), m_ownRecorder(std::move(own)),
      m_recorder(m_ownRecorder ? *m_ownRecorder : *shared) {
    createControls();
    createMenu();
    createTray();
    followRecorder();
    platform::guarded(m_services.boxes, [this] { FormCreate(); });
    // Ticks from here on only: a box shown during the creation runs a loop of its own, and the
    // window must not be shown before its place and its ticks are read.
    Timer1->start();
}

TForm1::~TForm1() {
    // The other windows go first, in the reverse order of their making.
    m_settingsForm.reset();
    m_form2.reset();
    m_aboutBox.reset();
    platform::guarded(m_services.boxes, [this] { FormDestroy(); });
    // The tray icon goes with the window, after the settings are written.
    delete TrayIcon1;
    TrayIcon1 = nullptr;
}

TForm2& TForm1::historyWindow() {
    if (!m_form2)
        m_form2 = std::make_unique<TForm2>(m_services, m_recorder);
    return *m_form2;
}

TSettingsForm& TForm1::settingsWindow() {
    if (!m_settingsForm)
        m_settingsForm = std::make_unique<TSettingsForm>(m_services, m_recorder);
    return *m_settingsForm;
}

TAboutBox& TForm1::aboutWindow() {
    // While it is up it keeps the tray icon turning.
    if (!m_aboutBox)
        m_aboutBox = std::make_unique<TAboutBox>(m_services, [this] { MonitorIcon(); });
    return *m_aboutBox;
}

void TForm1::createControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(programTitle());
    setToolTip(QStringLiteral("by Orlanvo"));
    // The hint shows whenever the mouse rests on the window: it is hardly ever the active one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    platform::readAsFrame(this);
    setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(220, 17);
    // The globe is the icon of every window of the program, so it is set for the application.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(platform::storedTrayPicture())));

    Label1 = makeLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 2, 241, 13);
    Label1->installEventFilter(this);

    MonTime = makeLabel(this);
    MonTime->setObjectName(QStringLiteral("MonTime"));
    MonTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Drawn over the end of a long status text.
    MonTime->setAutoFillBackground(true);
    MonTime->setText(QStringLiteral("Time"));
    MonTime->setGeometry(194, 2, 23, 13);
    MonTime->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(260);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::guarded(m_services.boxes, [this] { Timer1Timer(); }); });
}

void TForm1::createMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto add = [this](const char* name, const QString& caption, void (TForm1::*handler)(), bool tick = false) {
        QAction* action = PopupMenu1->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(tick);
        connect(action, &QAction::triggered, this, [this, action, handler, tick] {
            // A ticked item's handler inverts the tick itself: undo Qt's own toggle first.
            if (tick)
                action->setChecked(!action->isChecked());
            platform::guarded(m_services.boxes, [this, handler] { (this->*handler)(); });
        });
        return action;
    };
    About1 = add("About1", QStringLiteral("A&bout..."), &TForm1::About1Click);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    AlwaysonTop1 = add("AlwaysonTop1", QStringLiteral("&Always on Top"), &TForm1::AlwaysonTop1Click, true);
    Total1 = add("Total1", QStringLiteral("&Total"), &TForm1::Total1Click, true);
    Reduced1 = add("Reduced1", QStringLiteral("&Minimized"), &TForm1::Reduced1Click, true);
    History1 = add("History1", QStringLiteral("H&istory..."), &TForm1::History1Click);
    Settings1 = add("Settings1", QStringLiteral("&Settings"), &TForm1::Settings1Click);
    help1 = add("help1", QStringLiteral("&Help..."), &TForm1::help1Click);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Exit1 = add("Exit1", QStringLiteral("&Exit"), &TForm1::Exit1Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { greyModalCommands(); });
    // Shift+F10 is the other key of the context menu: it opens the popup menu as the Menu key does,
    // at the pointer when it is on the window, else over the window's middle.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QPoint pointer = mapFromGlobal(QCursor::pos());
        const QPoint at = rect().contains(pointer) ? pointer : rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
        QCoreApplication::sendEvent(this, &event);
    });
}

void TForm1::FormCreate() {
    platform::formatSettings().dateSeparator = QLatin1Char('/');
    InitMonitor();
    startAllowance();
    startLineWatcher();
}

void TForm1::FormDestroy() {
    // No more ticks: an error box during the shutdown must not show the closed window again.
    Timer1->stop();
    // A connection still timed ends here, as if its link had ended now, before the settings are
    // written: Exit, the close box and the session's end signals all come this way.
    saveWhatIsLeft(m_recorder.stop());
    EndMonitor();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close box ends the program like Exit.
    event->accept();
    Exit1Click();
}

void TForm1::showEvent(QShowEvent* event) {
    // Before every mapping: a window manager forgets the state while the window is hidden.
    platform::keepOffTaskbar(this);
    platform::keepFixedSize(this);
    QWidget::showEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    // Minimized by the window manager: with no taskbar button, only the tray brings it back, so
    // it is hidden the program's own way, ticked, and the tray click shows it again.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon1 && TrayIcon1->hostPresent() &&
        !Reduced1->isChecked())
        Reduced1->setChecked(true);
    QWidget::changeEvent(event);
}

void TForm1::showWindow() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void TForm1::bringToFront() {
    if (Reduced1->isChecked() && !isVisible())
        Reduced1->setChecked(false);
    if (!isVisible() || isMinimized())
        showWindow();
    raise();
    // The keyboard's way to the window, which has no taskbar button: then Shift+F10 or the Menu
    // key opens the menu.
    activateWindow();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu1->popup(event->globalPos());
}

void TForm1::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    platform::guarded(m_services.boxes, [this] { History1Click(); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Label1) {
            platform::guarded(m_services.boxes, [this] { History1Click(); });
            return true;
        }
        if (watched == MonTime) {
            platform::guarded(m_services.boxes, [this] { Reduced1Click(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::About1Click() {
    aboutWindow().exec();
    IconFrame = 1;
    MonitorIcon();
}

void TForm1::AlwaysonTop1Click() {
    AlwaysonTop1->setChecked(!AlwaysonTop1->isChecked());
}

void TForm1::Total1Click() {
    Total1->setChecked(!Total1->isChecked());
}

void TForm1::Reduced1Click() {
    Reduced1->setChecked(!Reduced1->isChecked());
}

void TForm1::History1Click() {
    LoadListView();
    historyWindow().exec();
}

void TForm1::Settings1Click() {
    TSettingsForm& settings = settingsWindow();
    // Shown only when hidden: Qt 6.8 sends a dialog shown again while open a second show event,
    // which would read the total anew into the label while the user reads it.
    if (!settings.isVisible())
        settings.show();
    settings.raise();
    settings.activateWindow();
}

void TForm1::help1Click() {
    platform::WinHelpA(this, platform::Application::helpFile(), platform::HELP_CONTENTS, 0);
}

void TForm1::Exit1Click() {
    // Ends every loop, a modal window's too (Exit can come from the tray while one is open); quit()
    // would first ask each window to close and give up while one stays shown.
    QCoreApplication::exit(0);
}
