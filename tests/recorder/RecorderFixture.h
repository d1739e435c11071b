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
        const QStringList problems = recorder->start(settings);
        settle();
        return problems;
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

    TestEnv env;
    platform::ProfileFile settings{QStringLiteral("Monitor.ini")};
    // The open line's connection names, as the dial-up connections tell them.
    QStringList names;
    recorder::Recorder::Services services;
    platform::tapi::ScriptedLineProvider* line = nullptr;
    std::unique_ptr<recorder::Recorder> recorder;

private:
    const std::shared_ptr<TestClock> m_clock =
        std::make_shared<TestClock>(platform::encodeDate(1998, 9, 12) + platform::encodeTime(14, 3, 27));
};
