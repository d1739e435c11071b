// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of connections and the running total in the registry.
#include "forms/MainMon.h"

#include "logic/ConnectionSpan.h"
#include "logic/HistoryFile.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/desktop/Guard.h"
#include "platform/line/Ras.h"
#include "platform/storage/IntConvert.h"
#include "platform/storage/Registry.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

const QString TotalKey = QStringLiteral("Tavq001");
const QString TotalSubkey = QStringLiteral("Identification");
const QString TotalValue = QStringLiteral("Total");

// A failed step of a connection's accounting must not cost the connection: the error is shown
// once the line callback has returned, and the remaining steps run.
template <typename F> void accountingStep(F&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        QTimer::singleShot(0, [text] { platform::showException(platform::Error(text)); });
    }
}

} // namespace

void TForm1::MConnect() {
    if (!AllRas)
        return;
    const platform::ClockReading start = platform::readClocks();
    ConnectStart = start.wall;
    m_connectBootMsecs = start.bootMsecs;
    accountingStep([this] { TotalSeconds = LoadTotaly(); });
    accountingStep([this] { LoadListView(); });
    History1->setEnabled(false);
    ConnectionName = GetConnections();
}

void TForm1::MDisConnect() {
    if (!AllRas)
        return;
    // The length is the boot clock's: no clock step or daylight-saving change moves it, and a
    // suspend counts. The end is the start plus that length, so the line's fields agree with each
    // other and the total grows by exactly the line's duration.
    const logic::ConnectionSpan span =
        logic::connectionSpan(ConnectStart, m_connectBootMsecs, platform::bootClockMsecs());
    const std::int64_t elapsed = span.seconds;
    // A total edited by hand may sit near the limit; wrap rather than overflow.
    TotalSeconds =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(TotalSeconds) + static_cast<std::uint32_t>(elapsed));
    accountingStep([this] { SaveTotaly(TotalSeconds); });
    const QString line = history::buildHistoryLine(ConnectStart, span.end, elapsed, ConnectionName);
    HistoryLines.append(line);
    m_unsavedLines.append(line);
    ConnectionName.clear();
    accountingStep([this] { saveHistoryOnceRead(); });
    ConnectStart = 0;
    History1->setEnabled(true);
    IconFrame = 1;
    MonitorIcon();
}

std::int32_t TForm1::LoadTotaly() {
    if (m_unsavedTotal)
        return *m_unsavedTotal;
    platform::Registry registry(platform::RootKey::CurrentUser);
    try {
        registry.openKey(TotalKey, true);
    } catch (const platform::RegistryError&) {
        // A read never fails: a key that cannot be created is read as it stands.
    }
    if (!registry.openKey(QLatin1Char('\\') + TotalKey + QLatin1Char('\\') + TotalSubkey, false))
        return 0;
    const platform::ValueType type = registry.valueType(TotalValue);
    if (type != platform::ValueType::String && type != platform::ValueType::ExpandString)
        return 0;
    return platform::strToInt(registry.readString(TotalValue)).value_or(0);
}

void TForm1::SaveTotaly(std::int32_t total) {
    try {
        platform::Registry registry(platform::RootKey::CurrentUser);
        registry.openKey(TotalKey, true);
        registry.openKey(TotalSubkey, true);
        registry.writeString(TotalValue, QString::number(total));
        m_unsavedTotal.reset();
    } catch (...) {
        m_unsavedTotal = total;
        throw;
    }
}

QString TForm1::GetConnections() {
    using namespace platform::ras;
    QString result;
    RASCONNA buffer[4];
    std::memset(buffer, 0, sizeof buffer);
    buffer[0].dwSize = sizeof(RASCONNA);
    std::uint32_t size = sizeof buffer;
    std::uint32_t count = 0;
    const std::uint32_t rc = RasEnumConnectionsA(buffer, &size, &count);
    if (rc != 0 && rc != ERROR_BUFFER_TOO_SMALL)
        return result;
    for (std::uint32_t i = 0; i < count && i < 4; ++i) {
        const char* name = buffer[i].szEntryName;
        result += QString::fromUtf8(name, qsizetype(strnlen(name, sizeof buffer[i].szEntryName)));
    }
    return result;
}
