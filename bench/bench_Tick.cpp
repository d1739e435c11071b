// SPDX-License-Identifier: GPL-3.0-or-later
// What the 260 ms status tick costs while a connection is logged with "Total" ticked: one
// connection-name query, one picture from the resource library, two tray updates; and a named
// plan's Match= patterns against the same compiled at each match. Prints figures.
#include "forms/MainMon.h"
#include "logic/allowance/Plans.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"
#include "support/RecordingMessageBoxes.h"
#include "support/ScriptedLineProvider.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QDir::setCurrent(home.path());
    QApplication app(argc, argv);
    // The windows' boxes are answered without a screen; a scripted line, the connection is
    // started by hand.
    MonitorServices scripted = MonitorServices::system();
    scripted.boxes = std::make_shared<RecordingMessageBoxes>();
    scripted.telephony = platform::tapi::scriptedLine().telephony;
    scripted.ras = std::make_shared<platform::ras::Ras>(scripted.telephony);

    constexpr int Ticks = 2000;
    double plainTick = 0;
    {
        TForm1 form{scripted};
        form.Total1->setChecked(true);
        form.Label1->setText(QStringLiteral("Logging: bench"));
        form.accounting().start(QStringLiteral("bench"));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Ticks; ++i)
            form.Timer1Timer();
        const double perTick = double(timer.nsecsElapsed()) / Ticks / 1000.0;
        std::printf(
            "status tick, logging, Total ticked (system link table): %.1f us per tick, %.3f%% of the 260 ms period\n",
            perTick, perTick / 2600.0);
        plainTick = perTick;

        timer.restart();
        for (int i = 0; i < Ticks; ++i)
            form.GetConnections();
        std::printf("connection-name query alone: %.1f us\n", double(timer.nsecsElapsed()) / Ticks / 1000.0);

        timer.restart();
        for (int i = 0; i < Ticks; ++i)
            form.MonitorIcon();
        std::printf("one animation step (picture fetch, tray update, old handle freed): %.1f us\n",
                    double(timer.nsecsElapsed()) / Ticks / 1000.0);
    }
    {
        // With an allowance: the period's use and projection on the tooltip's second line and the
        // warnings' check, from what the connection's start computed.
        QDir().mkpath(home.path() + QStringLiteral("/.config/konnarit"));
        QFile ini(home.path() + QStringLiteral("/.config/konnarit/Monitor.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Allowance]\r\nTime=40:00:00\r\nResetDay=5\r\n");
        ini.close();
        TForm1 form{scripted};
        form.Total1->setChecked(true);
        form.Label1->setText(QStringLiteral("Logging: bench"));
        form.accounting().start(QStringLiteral("bench"));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Ticks; ++i)
            form.Timer1Timer();
        const double perTick = double(timer.nsecsElapsed()) / Ticks / 1000.0;
        std::printf("the same with an allowance set: %.1f us per tick, %.2f of the tick without one\n", perTick,
                    perTick / plainTick);
        QFile::remove(ini.fileName());
    }
    {
        // The same query while the kernel line is open: answered from its link table.
        MonitorServices kernel = MonitorServices::system();
        kernel.boxes = scripted.boxes;
        TForm1 form{kernel};
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Ticks; ++i)
            kernel.telephony->lineConnections();
        const double open = double(timer.nsecsElapsed()) / Ticks;
        timer.restart();
        for (int i = 0; i < Ticks; ++i)
            form.GetConnections();
        const double query = double(timer.nsecsElapsed()) / Ticks;
        TForm1 asking{scripted};
        timer.restart();
        for (int i = 0; i < Ticks; ++i)
            asking.GetConnections();
        const double dump = double(timer.nsecsElapsed()) / Ticks;
        std::printf("connection-name query with the line open: %.1f us, %.3f of a query that asks the kernel "
                    "(%.1f us); the link table alone %.1f us\n",
                    query / 1000.0, query / dump, dump / 1000.0, open / 1000.0);
    }
    {
        // A named plan's Match= patterns, compiled once as the settings are read (each check and
        // each history line of its period asks), against the same patterns compiled at each match.
        const QList<allowance::Plan> read =
            allowance::plansFromProfile("[Allowance Modems]\r\nMatch=ppp*, usb[0-9], Phone hotspot\r\n");
        const allowance::Plan plan = read.value(0);
        allowance::Plan byHand = plan;
        byHand.matchExpressions.clear();
        const QStringList names = {QStringLiteral("ppp0"), QStringLiteral("wlan0"), QStringLiteral("Phone hotspot"),
                                   QStringLiteral("usb3")};
        constexpr int Matches = 20000;
        int found = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Matches; ++i)
            found += plan.matches(names[i % names.size()]) ? 1 : 0;
        const double compiled = double(timer.nsecsElapsed()) / Matches;
        timer.restart();
        for (int i = 0; i < Matches; ++i)
            found += byHand.matches(names[i % names.size()]) ? 1 : 0;
        const double each = double(timer.nsecsElapsed()) / Matches;
        std::printf("a plan's match: %.2f us with its patterns compiled as read, %.3f of compiling them at each "
                    "match (%.2f us); %d matched\n",
                    compiled / 1000.0, compiled / each, each / 1000.0, found);
    }
    return 0;
}
