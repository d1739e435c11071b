// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real main window, offscreen, in a private home and working directory, with a scripted
// telephony line, a test clock, scripted connection names and answered message boxes.

#include "forms/MainMon.h"
#include "platform/DateTime.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/line/Ras.h"
#include "support/RecordingMessageBoxes.h"
#include "support/ScriptedLineProvider.h"
#include "support/TestClock.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>

#include <memory>

class MonitorFixture {
public:
    MonitorFixture() {
        services.boxes = boxes;
        platform::Application::setTitle(QStringLiteral("Konnarit"));
        platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB"))));
        services.clocks = m_clock;
        connections().clear();
        const platform::tapi::ScriptedLine scripted = platform::tapi::scriptedLine();
        line = scripted.provider;
        services.telephony = scripted.telephony;
        services.ras = std::make_shared<platform::ras::Ras>(scripted.telephony, [] { return connections(); });
        // A desktop with a tray host unless a test takes it away.
        trayHost() = true;
        services.tray.hostQuery = [] { return trayHost(); };
    }
    ~MonitorFixture() { form.reset(); }
    MonitorFixture(const MonitorFixture&) = delete;
    MonitorFixture& operator=(const MonitorFixture&) = delete;

    TForm1* start() {
        form = std::make_unique<TForm1>(services);
        settle();
        return form.get();
    }
    // Runs FormDestroy and the rest of the shutdown.
    void stop() { form.reset(); }

    // Lets queued line messages and deferred boxes through.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void callState(std::uint32_t call, std::uint32_t state) {
        line->callState(call, state);
        settle();
    }

    QString status() const { return form->Label1->text(); }

    // The windows' clocks: 12 September 1998, 14:03:27 at the start.
    TestClock& clock() { return *m_clock; }
    // The wall clock at `day` September 1998, h:m:s; the boot clock follows.
    void setTime(int day, int h, int m, int s) {
        m_clock->set(platform::encodeDate(1998, 9, day) + platform::encodeTime(h, m, s));
    }
    // Moves the wall clock to `wall` while the time that really passes is `passed` seconds: a clock
    // step or a daylight-saving change.
    void stepWallClock(platform::TDateTime wall, std::int64_t passed) { m_clock->stepWallClock(wall, passed * 1000); }
    static bool& trayHost() {
        static bool present = true;
        return present;
    }
    static QStringList& connections() {
        static QStringList names;
        return names;
    }

    QString iniPath() const { return env.settingsDir() + QStringLiteral("/Monitor.ini"); }
    QString hivePath() const { return env.settingsDir() + QStringLiteral("/registry.txt"); }
    QByteArray ini() const { return TestEnv::read(iniPath()); }
    static QByteArray log() { return TestEnv::read(QStringLiteral("Monitor.log")); }

    TestEnv env;
    // Every box the windows show, answered here.
    std::shared_ptr<RecordingMessageBoxes> boxes = std::make_shared<RecordingMessageBoxes>();
    // What the windows of a test are built with: the machine's, with the test's doubles in place.
    MonitorServices services = MonitorServices::system();
    platform::tapi::ScriptedLineProvider* line = nullptr;
    std::unique_ptr<TForm1> form;

private:
    const std::shared_ptr<TestClock> m_clock =
        std::make_shared<TestClock>(platform::encodeDate(1998, 9, 12) + platform::encodeTime(14, 3, 27));
};
