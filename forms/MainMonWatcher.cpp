// SPDX-License-Identifier: GPL-3.0-or-later
// The call-state watcher: telephony line device 0 opened for monitoring only.
#include "forms/MainMon.h"

#include "platform/desktop/Guard.h"

#include <QLabel>

#include <cstring>

using namespace platform::tapi;

namespace {

// One call information record for the whole program, reused for every connected call.
alignas(8) unsigned char CallInfoBuffer[1024];

std::uint32_t readField(std::uint32_t offset) {
    std::uint32_t value;
    std::memcpy(&value, CallInfoBuffer + offset, sizeof value);
    return value;
}

} // namespace

void LineCallback(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t, std::uint32_t dwParam1, std::uint32_t,
                  std::uint32_t) {
    // Nothing may be thrown back into the line layer. With no window, there is nobody to tell.
    if (!Form1)
        return;
    platform::guarded(Form1->services().boxes, [&] { Form1->lineEvent(hDevice, dwMsg, dwParam1); });
    if (!Form1)
        return;
    platform::guarded(Form1->services().boxes, [] { Q_EMIT Form1->lineStateChanged(); });
}

bool TForm1::isLogging() const {
    // The status text is the connected flag: the watcher writes "Logging: " while a call is up.
    return Label1->text().contains(QStringLiteral("Log"));
}

void TForm1::startLineWatcher() {
    std::uint32_t deviceCount = 0;
    if (telephony().lineInitialize(&LineApp, nullptr, LineCallback, nullptr, &deviceCount) < 0) {
        LineApp = 0;
    } else if (deviceCount == 0) {
        telephony().lineShutdown(LineApp);
        LineApp = 0;
    } else {
        std::uint32_t apiVersion = 0;
        LINEEXTENSIONID extension{};
        if (telephony().lineNegotiateAPIVersion(LineApp, 0, 0x00010000, 0x10000000, &apiVersion, &extension) < 0) {
            telephony().lineShutdown(LineApp);
            LineApp = 0;
        } else if (telephony().lineOpen(LineApp, 0, &LineHandle, apiVersion, 0, 0, LINECALLPRIVILEGE_MONITOR,
                                        LINEMEDIAMODE_DATAMODEM, nullptr) < 0) {
            telephony().lineShutdown(LineApp);
            LineApp = 0;
            LineHandle = 0;
        }
    }
    Label1->setText(QStringLiteral("Monitoring RAS"));
}

void TForm1::stopLineWatcher() {
    if (LineHandle != 0)
        telephony().lineClose(LineHandle);
    if (LineApp != 0)
        telephony().lineShutdown(LineApp);
}

QString TForm1::loggingText(std::uint32_t call) {
    QString text = QStringLiteral("Logging: ");
    const std::uint32_t totalSize = sizeof CallInfoBuffer;
    std::memcpy(CallInfoBuffer + LINECALLINFO_dwTotalSize, &totalSize, sizeof totalSize);
    if (telephony().lineGetCallInfo(call, CallInfoBuffer) == 0) {
        const auto nameSize = static_cast<std::int32_t>(readField(LINECALLINFO_dwAppNameSize));
        const std::uint32_t nameOffset = readField(LINECALLINFO_dwAppNameOffset);
        if (nameSize > 0 && nameOffset < sizeof CallInfoBuffer) {
            const char* name = reinterpret_cast<const char*>(CallInfoBuffer) + nameOffset;
            text += QString::fromUtf8(name, qsizetype(strnlen(name, sizeof CallInfoBuffer - nameOffset)));
        }
    }
    return text;
}

// Overlapping links: the timed connection is the one whose call connected first; another call's
// reports never end it, and when it ends while another call is still connected, that one is timed
// from then on. "Proceeding" is shown while a call is being set up and none is connected, also
// when the last connected one ends meanwhile.
void TForm1::lineEvent(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t dwParam1) {
    if (dwMsg != LINE_CALLSTATE)
        return;
    using Step = logic::LineCalls::Step;
    switch (dwParam1) {
    case LINECALLSTATE_IDLE: {
        if (hDevice == 0)
            return;
        const Step step = m_lineCalls.idle(hDevice);
        if (step == Step::End || step == Step::EndThenStart) {
            // Its counters are read before the call is let go.
            m_endingCall = hDevice;
            MDisConnect();
            m_endingCall = 0;
        }
        if (step == Step::EndThenStart)
            MConnect();
        telephony().lineDeallocateCall(hDevice);
        if (!m_lineCalls.anyConnected())
            Label1->setText(m_lineCalls.status() == logic::LineCalls::Status::Proceeding
                                ? QStringLiteral("Proceeding")
                                : QStringLiteral("Monitoring RAS"));
        else if (step == Step::EndThenStart)
            Label1->setText(loggingText(m_lineCalls.timed()));
        break;
    }
    case LINECALLSTATE_CONNECTED: {
        if (hDevice == 0)
            return;
        if (m_lineCalls.connected(hDevice) == Step::Start)
            MConnect();
        // The caption names the timed call's program; another call's report leaves it as it is.
        if (m_lineCalls.timed() == hDevice)
            Label1->setText(loggingText(hDevice));
        break;
    }
    case LINECALLSTATE_PROCEEDING:
        m_lineCalls.proceeding(hDevice);
        // Another link being set up while one is connected does not hide the connection.
        if (!m_lineCalls.anyConnected())
            Label1->setText(QStringLiteral("Proceeding"));
        break;
    default:
        break;
    }
}
