// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The recorder alone, with no window and no display: in a private home and working directory,
// with a scripted telephony line, a test clock and scripted connection names.

#include "platform/DateTime.h"
#include "platform/line/Ras.h"
#include "platform/storage/Profile.h"
#include "recorder/Recorder.h"
#include "support/ScriptedLineProvider.h"
#include "support/TestClock.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <utility>

class RecorderFixture {
public:
    RecorderFixture() {
        platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB"))));
        platform::formatSettings().dateSeparator = QLatin1Char('/');
        const platform::tapi::ScriptedLine scripted = platform::tapi::scriptedLine();
        line = scripted.provider;
        services.telephony = scripted.telephony;
        services.ras = std::make_shared<platform::ras::Ras>(scripted.telephony, [this] { return names; });
        services.clocks = m_clock;
    }
    ~RecorderFixture() { stop(); }
    RecorderFixture(const RecorderFixture&) = delete;
    RecorderFixture& operator=(const RecorderFixture&) = delete;

    // Builds and starts the recorder as a program that runs it alone does; returns what it could
    // not read.
    QStringList start() {
        recorder = std::make_unique<recorder::Recorder>(services);
        // What a view would tell the user, kept for the test to read.
        QObject::connect(recorder.get(), &recorder::Recorder::problem,
                         [this](const QString& text) { problems.append(text); });
        const QStringList unread = recorder->start(settings);
        settle();
        return unread;
    }
    QStringList stop() {
        if (!recorder)
            return {};
        const QStringList left = recorder->stop();
        recorder.reset();
        return left;
    }

    // Lets queued line messages through.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void callState(std::uint32_t call, std::uint32_t state) {
        line->callState(call, state);
        settle();
    }
    QString status() const { return recorder->statusText(); }

    // 12 September 1998, 14:03:27 at the start.
    TestClock& clock() { return *m_clock; }
    void setTime(int day, int h, int m, int s) {
        m_clock->set(platform::encodeDate(1998, 9, day) + platform::encodeTime(h, m, s));
    }
    // Moves the wall clock to `wall` while the time that really passes is `passed` seconds: a clock
    // step or a daylight-saving change.
    void stepWallClock(platform::TDateTime wall, std::int64_t passed) { m_clock->stepWallClock(wall, passed * 1000); }

    QString iniPath() const { return env.settingsDir() + QStringLiteral("/Monitor.ini"); }
    QString hivePath() const { return env.settingsDir() + QStringLiteral("/registry.txt"); }
    static QByteArray log() { return TestEnv::read(QStringLiteral("Monitor.log")); }
    // The problems said since the last call, taken.
    QStringList takeProblems() { return std::exchange(problems, {}); }

    TestEnv env;
    platform::ProfileFile settings{QStringLiteral("Monitor.ini")};
    // The open line's connection names, as the dial-up connections tell them.
    QStringList names;
    recorder::Recorder::Services services;
    platform::tapi::ScriptedLineProvider* line = nullptr;
    std::unique_ptr<recorder::Recorder> recorder;
    // Every problem the recorder said, in order.
    QStringList problems;

private:
    const std::shared_ptr<TestClock> m_clock =
        std::make_shared<TestClock>(platform::encodeDate(1998, 9, 12) + platform::encodeTime(14, 3, 27));
};
