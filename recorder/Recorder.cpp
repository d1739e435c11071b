// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/Recorder.h"

#include "logic/allowance/AllowanceWarnings.h"
#include "logic/allowance/AllowanceWatch.h"
#include "logic/connection/ConnectionJournal.h"
#include "logic/history/HistoryFile.h"
#include "logic/usage/UsageFile.h"
#include "platform/Errors.h"
#include "platform/line/LinkMark.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/Profile.h"
#include "platform/storage/Registry.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace recorder {

using namespace platform::tapi;

namespace {

void sayOnStandardError(const QString& text) {
    std::fprintf(stderr, "konnarit: %s\n", qPrintable(text));
}

} // namespace

Recorder::Recorder(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {
    createAccounting();
}

Recorder::~Recorder() {
    stopLineWatcher();
}

void Recorder::createAccounting() {
    m_history = std::make_unique<history::HistoryStore>();
    m_totalStore = std::make_unique<connection::TotalStore>();
    m_accounting = std::make_unique<connection::ConnectionAccounting>(*m_history, *m_totalStore, *m_services.clocks);
    m_journal = std::make_unique<connection::ConnectionJournal>();
    m_accounting->setJournal(m_journal.get());
    // Only the tests shorten the heartbeat, so that a kill's loss is seen in seconds, not minutes.
    bool shortened = false;
    const int heartbeat = qEnvironmentVariableIntValue("KONNARIT_HEARTBEAT_MS", &shortened);
    if (shortened && heartbeat > 0 && heartbeat < m_accounting->heartbeatInterval())
        m_accounting->setHeartbeatInterval(heartbeat);
    // Timing starts once the settings file has said whether it is on.
    m_accounting->setEnabled(false);
    m_accounting->setErrorSink([this](const QString& text) { Q_EMIT problem(text); });
    // The journal keeps what the connection has carried, so that a kill loses at most a heartbeat's
    // bytes: read for the heartbeat itself, not the line's last reading, which may be seconds old.
    m_accounting->setVolumeSource([this] { return withEarlierRun(callVolumeNow(m_lineCalls.timed())); });
    // And the mark of its link, so that a next run can tell whether it goes on.
    m_accounting->setLinkSource([this] { return linkMarkOf(m_lineCalls.timed()); });
    connect(m_accounting.get(), &connection::ConnectionAccounting::totalChanged, this, &Recorder::totalChanged);
}

QStringList Recorder::open(const platform::ProfileFile& settings) {
    m_history->setLines({});
    // A save killed in the instant between naming its new content and renaming it left that behind.
    for (const QString& path :
         {history::historyFilePath(), usage::usageFilePath(), platform::userHivePath(),
          platform::profilePath(settings.fileName()), platform::paths::settingsFile(allowance::WarningStateFileName)}) {
        if (!path.isEmpty())
            platform::removeStaleTemporaries(path);
    }
    // Before anything reads the history: a connection a kill left unrecorded, or half saved.
    recoverConnections();

    // Nothing in the history may keep the settings, the total or the line from loading.
    QStringList problems;
    if (history::historyFileExists()) {
        try {
            m_history->load();
        } catch (const std::exception& error) {
            m_history->setLines({});
            problems << QString::fromUtf8(error.what());
        }
    }
    m_accounting->setTotalSeconds(LoadTotaly());
    m_accounting->setEnabled(settings.readBool(QStringLiteral("Connections"), QStringLiteral("AllRas"), true));
    return problems;
}

QStringList Recorder::start(const platform::ProfileFile& settings) {
    const QStringList problems = open(settings);
    startAllowance(settings.fileName());
    startLineWatcher();
    return problems;
}

QStringList Recorder::stop() {
    // Exit, the close box and the session's end signals all come this way.
    if (m_accounting->running()) {
        const std::optional<platform::links::LinkMark> link = linkMarkOf(m_lineCalls.timed());
        // Its call is still up: what it carried is read now, before the line lets it go, as the
        // line's own end message would carry it.
        const std::optional<connection::ConnectionRecord> record = MDisConnect(callVolumeNow(m_lineCalls.timed()));
        if (record && link)
            m_accounting->park(*record, *link);
    }
    stopLineWatcher();
    return m_accounting->saveWhatIsLeft();
}

QStringList Recorder::handOver() {
    // The saves first, while the connection still counts as running: its journal must stay.
    const QStringList problems = m_accounting->saveWhatIsLeft();
    m_accounting->handOver();
    m_earlierRun.reset();
    m_liveVolume.reset();
    updateCounterTimer();
    stopLineWatcher();
    return problems;
}

void Recorder::recoverConnections() {
    // A connection an earlier run left on a link that is still the same and up goes on.
    const auto stillUp = [](const platform::links::LinkMark& mark) {
        const std::optional<platform::links::LinkMark> now = platform::links::readLinkMark(mark.name);
        return now && platform::links::sameLink(mark, *now);
    };
    const connection::JournalRecovery recovery =
        connection::recoverJournals(*m_history, *m_totalStore, &m_accounting->usage(), {}, stillUp);
    m_continuations = recovery.continuations;
    for (const QString& text : recovery.told) {
        sayOnStandardError(text);
        Q_EMIT connectionRecovered(text);
    }
    for (const QString& text : recovery.problems) {
        sayOnStandardError(text);
        Q_EMIT problem(text);
    }
}

void Recorder::recordHandedOverLeft(const std::optional<connection::Continuation>& taken) {
    const bool left = std::any_of(
        m_continuations.cbegin(), m_continuations.cend(), [&taken](const connection::Continuation& earlier) {
            return !earlier.journal.isEmpty() && (!taken || earlier.journal != taken->journal);
        });
    if (!left)
        return;
    // Handed over on a link that is no longer the same: recorded up to the hand-over, before the
    // accounting reads the history and the total again; the one taken on stays for its removal.
    const auto stillTaken = [&taken](const platform::links::LinkMark& mark) { return taken && mark == taken->link; };
    const connection::JournalRecovery recovery =
        connection::recoverJournals(*m_history, *m_totalStore, &m_accounting->usage(), {}, stillTaken);
    for (const QString& text : recovery.problems) {
        sayOnStandardError(text);
        Q_EMIT problem(text);
    }
}

void Recorder::setAllowanceTeller(AllowanceTeller teller) {
    m_allowanceTeller = std::move(teller);
    if (m_allowance)
        m_allowance->setTeller(m_allowanceTeller);
}

void Recorder::startAllowance(const QString& settingsFile) {
    m_allowance = std::make_unique<allowance::AllowanceWatch>(
        settingsFile, [this]() -> const history::HistoryLineList& { return m_history->lines(); },
        [this] { return runningConnection(); }, *m_services.clocks);
    // The data limit counts the bytes Monitor.usage holds for the period's lines.
    m_allowance->setVolumesSource([this](const history::HistoryLineList& lines) { return historyVolumes(lines); });
    // The period's use from the history is computed at a connection's start and end only; the
    // tick adds the running seconds.
    connect(m_accounting.get(), &connection::ConnectionAccounting::connectionStarted, m_allowance.get(),
            &allowance::AllowanceWatch::historyChanged);
    connect(m_accounting.get(), &connection::ConnectionAccounting::connectionEnded, m_allowance.get(),
            &allowance::AllowanceWatch::historyChanged);
    if (m_allowanceTeller)
        m_allowance->setTeller(m_allowanceTeller);
    connect(m_allowance.get(), &allowance::AllowanceWatch::warning, this, &Recorder::allowanceWarning);
    connect(m_allowance.get(), &allowance::AllowanceWatch::problem, this, [this](const QString& text) {
        sayOnStandardError(text);
        Q_EMIT allowanceProblem(text);
    });
    // A data limit set or taken away while a connection runs starts or stops its readings.
    connect(m_allowance.get(), &allowance::AllowanceWatch::allowanceChanged, this, [this] { updateCounterTimer(); });
    connect(m_allowance.get(), &allowance::AllowanceWatch::periodChanged, this, &Recorder::periodChanged);
    connect(m_allowance.get(), &allowance::AllowanceWatch::failed, this, &sayOnStandardError);
    // The watch times the shares its seconds reach; the bytes only a reading tells.
    connect(this, &Recorder::liveVolumeChanged, m_allowance.get(), [this] {
        try {
            m_allowance->runningChanged();
        } catch (const std::exception& error) {
            sayOnStandardError(QString::fromUtf8(error.what()));
        }
    });
    m_allowance->start();
}

void Recorder::startLineWatcher() {
    Telephony& line = *m_services.telephony;
    std::uint32_t deviceCount = 0;
    const auto receive = [this](const LineMessage& message) {
        // Nothing may be thrown back into the line layer.
        try {
            LineCallback(message);
        } catch (const std::exception& error) {
            Q_EMIT problem(QString::fromUtf8(error.what()));
        }
        Q_EMIT lineStateChanged();
    };
    if (line.lineInitialize(&m_lineApp, receive, &deviceCount) < 0) {
        m_lineApp = 0;
    } else if (deviceCount == 0) {
        line.lineShutdown(m_lineApp);
        m_lineApp = 0;
    } else {
        std::uint32_t apiVersion = 0;
        LINEEXTENSIONID extension{};
        if (line.lineNegotiateAPIVersion(m_lineApp, 0, 0x00010000, 0x10000000, &apiVersion, &extension) < 0) {
            line.lineShutdown(m_lineApp);
            m_lineApp = 0;
        } else if (line.lineOpen(m_lineApp, 0, &m_lineHandle, apiVersion, 0, 0, LINECALLPRIVILEGE_MONITOR,
                                 LINEMEDIAMODE_DATAMODEM, nullptr) < 0) {
            line.lineShutdown(m_lineApp);
            m_lineApp = 0;
            m_lineHandle = 0;
        }
    }
    setStatusText(QStringLiteral("Monitoring RAS"));
}

void Recorder::stopLineWatcher() {
    if (m_lineHandle != 0)
        m_services.telephony->lineClose(m_lineHandle);
    if (m_lineApp != 0)
        m_services.telephony->lineShutdown(m_lineApp);
    m_lineHandle = 0;
    m_lineApp = 0;
}

void Recorder::setStatusText(const QString& text) {
    if (text == m_statusText)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged(m_statusText);
}

void Recorder::MConnect() {
    // The first connection of this run goes on from an earlier run's when it is on the same link,
    // unbroken since; else it is timed from now.
    std::optional<platform::ClockReading> from;
    std::optional<usage::Volume> earlierRun;
    std::optional<connection::Continuation> taken;
    if (!m_continuations.isEmpty()) {
        const std::optional<platform::links::LinkMark> now = linkMarkOf(m_lineCalls.timed());
        for (const connection::Continuation& earlier : std::as_const(m_continuations)) {
            if (now && platform::links::sameLink(earlier.link, *now) &&
                earlier.fromBootMsecs <= m_services.clocks->bootMsecs()) {
                taken = earlier;
                from = platform::ClockReading{earlier.from, earlier.fromBootMsecs};
                // The line counts the call from this run's sight of it; the link counted what
                // crossed it between the runs too, and the earlier run recorded up to its mark.
                earlierRun = usage::Volume{now->received - earlier.link.received, now->sent - earlier.link.sent};
                if (earlier.unrecorded)
                    *earlierRun += *earlier.unrecorded;
                break;
            }
        }
        recordHandedOverLeft(taken);
        m_continuations.clear();
    }
    m_startEntries = connectionEntries();
    if (!m_accounting->start(joinedNames(m_startEntries), from))
        return;
    // Its own journal is written now: the one it went on from is no longer needed.
    if (taken && !taken->journal.isEmpty())
        QFile::remove(taken->journal);
    m_earlierRun = earlierRun;
    m_liveVolume.reset();
    updateCounterTimer();
    Q_EMIT connectionStarted(m_accounting->connectionName(), m_accounting->connectStart());
}

std::optional<connection::ConnectionRecord> Recorder::MDisConnect(std::optional<usage::Volume> volume) {
    const std::optional<connection::ConnectionRecord> record = m_accounting->end(withEarlierRun(volume));
    m_earlierRun.reset();
    m_liveVolume.reset();
    updateCounterTimer();
    if (record)
        Q_EMIT connectionEnded(*record);
    return record;
}

QString Recorder::interfaceOf(HCALL call) {
    return QString::fromUtf8(m_services.telephony->callInterface(call));
}

std::optional<platform::links::LinkMark> Recorder::linkMarkOf(HCALL call) {
    std::optional<platform::links::LinkMark> mark = platform::links::readLinkMark(interfaceOf(call));
    if (mark)
        mark->activation = m_services.telephony->callActivation(call);
    return mark;
}

std::optional<usage::Volume> Recorder::withEarlierRun(std::optional<usage::Volume> volume) const {
    if (volume && m_earlierRun)
        *volume += *m_earlierRun;
    return volume;
}

QString Recorder::GetConnections() {
    return joinedNames(connectionEntries());
}

Recorder::ConnectionEntries Recorder::connectionEntries() {
    using namespace platform::ras;
    ConnectionEntries result;
    RASCONNA buffer[4];
    std::memset(buffer, 0, sizeof buffer);
    buffer[0].dwSize = sizeof(RASCONNA);
    std::uint32_t size = sizeof buffer;
    std::uint32_t count = 0;
    const std::uint32_t rc = m_services.ras->RasEnumConnectionsA(buffer, &size, &count);
    if (rc != 0 && rc != ERROR_BUFFER_TOO_SMALL)
        return result;
    for (std::uint32_t i = 0; i < count && i < 4; ++i) {
        const char* name = buffer[i].szEntryName;
        result.push_back(
            {buffer[i].hrasconn, QString::fromUtf8(name, qsizetype(strnlen(name, sizeof buffer[i].szEntryName)))});
    }
    return result;
}

QString Recorder::joinedNames(const ConnectionEntries& entries) {
    QString result;
    for (const auto& [handle, name] : entries)
        result += name;
    return result;
}

QString Recorder::loggingText(std::uint32_t call) {
    // One call information record, reused for every connected call.
    alignas(8) static unsigned char callInfo[1024];
    const auto field = [](std::uint32_t offset) {
        std::uint32_t value;
        std::memcpy(&value, callInfo + offset, sizeof value);
        return value;
    };
    QString text = QStringLiteral("Logging: ");
    const std::uint32_t totalSize = sizeof callInfo;
    std::memcpy(callInfo + LINECALLINFO_dwTotalSize, &totalSize, sizeof totalSize);
    if (m_services.telephony->lineGetCallInfo(call, callInfo) == 0) {
        const auto nameSize = static_cast<std::int32_t>(field(LINECALLINFO_dwAppNameSize));
        const std::uint32_t nameOffset = field(LINECALLINFO_dwAppNameOffset);
        if (nameSize > 0 && nameOffset < sizeof callInfo) {
            const char* name = reinterpret_cast<const char*>(callInfo) + nameOffset;
            text += QString::fromUtf8(name, qsizetype(strnlen(name, sizeof callInfo - nameOffset)));
        }
    }
    return text;
}

// Overlapping links: the timed connection is the one whose call connected first; another call's
// reports never end it, and when it ends while another call is still connected, that one is timed
// from then on. "Proceeding" is shown while a call is being set up and none is connected, also
// when the last connected one ends meanwhile.
void Recorder::LineCallback(const LineMessage& message) {
    if (message.message == LINE_CALLINFO) {
        callRenamed(message.device);
        return;
    }
    if (message.message != LINE_CALLSTATE)
        return;
    const std::uint32_t call = message.device;
    using Step = connection::LineCalls::Step;
    switch (message.param1) {
    case LINECALLSTATE_IDLE: {
        if (call == 0)
            return;
        const Step step = m_lineCalls.idle(call);
        if (step == Step::End || step == Step::EndThenStart) {
            // What it carried came with the message that ended it.
            std::optional<usage::Volume> volume;
            if (message.counters)
                volume = usage::Volume{message.counters->bytesReceived, message.counters->bytesSent};
            MDisConnect(volume);
        }
        if (step == Step::EndThenStart)
            MConnect();
        m_services.telephony->lineDeallocateCall(call);
        if (!m_lineCalls.anyConnected())
            setStatusText(m_lineCalls.status() == connection::LineCalls::Status::Proceeding
                              ? QStringLiteral("Proceeding")
                              : QStringLiteral("Monitoring RAS"));
        else if (step == Step::EndThenStart)
            setStatusText(loggingText(m_lineCalls.timed()));
        break;
    }
    case LINECALLSTATE_CONNECTED: {
        if (call == 0)
            return;
        if (m_lineCalls.connected(call) == Step::Start)
            MConnect();
        // The status names the timed call's program; another call's report leaves it as it is.
        if (m_lineCalls.timed() == call)
            setStatusText(loggingText(call));
        break;
    }
    case LINECALLSTATE_PROCEEDING:
        m_lineCalls.proceeding(call);
        // Another link being set up while one is connected does not hide the connection.
        if (!m_lineCalls.anyConnected())
            setStatusText(QStringLiteral("Proceeding"));
        break;
    default:
        break;
    }
}

// A call is renamed when the network manager claims the link a pattern named first: the
// connection timed on it is the manager's from then on, under the names the line gives now.
void Recorder::callRenamed(HCALL call) {
    if (call == 0 || m_lineCalls.timed() != call || !m_accounting->running())
        return;
    // The same connections as at the start make the name, each as it is called now: one that
    // came since is not added, and one that went keeps the name it had.
    const ConnectionEntries now = connectionEntries();
    for (auto& [handle, name] : m_startEntries) {
        const auto current = std::find_if(now.begin(), now.end(),
                                          [handle = handle](const auto& entry) { return entry.first == handle; });
        if (current != now.end())
            name = current->second;
    }
    if (m_accounting->rename(joinedNames(m_startEntries)))
        Q_EMIT connectionRenamed(m_accounting->connectionName());
    setStatusText(loggingText(call));
}

std::optional<usage::Volume> Recorder::callVolume(HCALL call) {
    LINECALLCOUNTERS counters;
    if (call == 0 || m_services.telephony->lineGetCallCounters(call, &counters) != 0)
        return std::nullopt;
    return usage::Volume{counters.bytesReceived, counters.bytesSent};
}

std::optional<usage::Volume> Recorder::callVolumeNow(HCALL call) {
    LINECALLCOUNTERS counters;
    if (call == 0 || m_services.telephony->lineGetCallCountersNow(call, &counters) != 0)
        return std::nullopt;
    return usage::Volume{counters.bytesReceived, counters.bytesSent};
}

void Recorder::setCountersWanted(bool wanted) {
    m_countersWanted = wanted;
    updateCounterTimer();
}

void Recorder::updateCounterTimer() {
    const bool dataLimit = m_allowance && m_allowance->needsBytes();
    const bool wanted = m_accounting->running() && m_lineCalls.timed() != 0 && (dataLimit || m_countersWanted);
    if (!wanted) {
        if (m_countersTimer) {
            m_countersTimer->stop();
            m_countersFollowUp->stop();
        }
        return;
    }
    if (!m_countersTimer) {
        // The line answers with its last reading and asks the kernel for the next when that is ten
        // seconds old: the answer is taken a moment later.
        m_countersTimer = new QTimer(this);
        m_countersTimer->setInterval(10000);
        m_countersTimer->setTimerType(Qt::PreciseTimer);
        m_countersFollowUp = new QTimer(this);
        m_countersFollowUp->setSingleShot(true);
        m_countersFollowUp->setInterval(250);
        connect(m_countersTimer, &QTimer::timeout, this, [this] {
            readLiveCounters();
            m_countersFollowUp->start();
        });
        connect(m_countersFollowUp, &QTimer::timeout, this, &Recorder::readLiveCounters);
    }
    if (!m_countersTimer->isActive())
        m_countersTimer->start();
}

void Recorder::readLiveCounters() {
    if (!m_accounting->running())
        return;
    const std::optional<usage::Volume> volume = withEarlierRun(callVolume(m_lineCalls.timed()));
    if (!volume || volume == m_liveVolume)
        return;
    m_liveVolume = volume;
    Q_EMIT liveVolumeChanged();
}

std::optional<allowance::RunningConnection> Recorder::runningConnection() const {
    if (!m_accounting->running())
        return std::nullopt;
    std::optional<std::int64_t> bytes;
    if (m_liveVolume)
        bytes = allowance::billedBytes(*m_liveVolume);
    return allowance::RunningConnection{m_accounting->connectStart(), m_accounting->elapsedSeconds(), bytes,
                                        m_accounting->connectionName()};
}

std::optional<platform::TDateTime> Recorder::historyBegins() {
    const std::optional<QString> firstLine = m_history->firstLine();
    if (!firstLine)
        return std::nullopt;
    const QString day = firstLine->left(firstLine->indexOf(QLatin1Char(' ')) + 1);
    try {
        return platform::parseDate(day, platform::fourDigitYear(m_services.clocks->now()));
    } catch (const platform::ConvertError&) {
        return std::nullopt;
    }
}

QString Recorder::historyLineError() {
    if (!m_history->fileExists() || !m_history->unreadReason().isEmpty())
        return {};
    return m_history->lineError(platform::formatSettings(), platform::fourDigitYear(m_services.clocks->now()));
}

usage::LineVolumes Recorder::historyVolumes(const history::HistoryLineList& lines) {
    // A usage file that cannot be read is named through the accounting's errors; the history is
    // shown all the same.
    usage::UsageStore& store = m_accounting->usage();
    store.refresh();
    return store.volumesOf(lines);
}

} // namespace recorder
