// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/ConnectionAccounting.h"

#include "logic/connection/ConnectionSpan.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/RescueFile.h"

#include <algorithm>
#include <cstdio>

namespace connection {

ConnectionAccounting::ConnectionAccounting(history::HistoryStore& history, TotalStore& total,
                                           const platform::Clocks& clocks, QObject* parent)
    : QObject(parent), m_history(history), m_totalStore(total), m_usage([this](const QString& text) { report(text); }),
      m_clocks(clocks) {
    m_heartbeat.setInterval(30000);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] {
        m_entry.heartbeatBootMsecs = m_clocks.bootMsecs();
        // A reading that fails keeps the last one: the journal holds what is known.
        if (m_volumeSource) {
            if (const std::optional<usage::Volume> volume = m_volumeSource())
                m_entry.volume = volume;
        }
        if (m_linkSource)
            m_entry.link = m_linkSource();
        writeJournal();
    });
}

void ConnectionAccounting::report(const QString& text) {
    if (m_errorSink)
        m_errorSink(text);
    else
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(text));
}

template <typename F> bool ConnectionAccounting::step(F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what()));
        return false;
    }
}

void ConnectionAccounting::writeJournal() {
    if (!m_journal)
        return;
    try {
        m_journal->write(m_entry);
    } catch (const std::exception& error) {
        // Said, but not in a box: the journal guards against a crash, and a disk too full for it
        // is reported by the saves that matter.
        if (m_journalErrorSaid)
            return;
        m_journalErrorSaid = true;
        std::fprintf(stderr, "konnarit: %s\n", error.what());
    }
}

bool ConnectionAccounting::start(const QString& name, std::optional<platform::ClockReading> from) {
    if (!m_enabled)
        return false;
    const platform::ClockReading now = from.value_or(m_clocks.read());
    m_start = now.wall;
    m_startBootMsecs = now.bootMsecs;
    m_name = name;
    if (m_journal) {
        m_journalErrorSaid = false;
        m_entry = JournalEntry{};
        m_entry.writer = platform::currentProcess();
        m_entry.start = m_start;
        m_entry.startBootMsecs = m_startBootMsecs;
        m_entry.heartbeatBootMsecs = m_startBootMsecs;
        m_entry.bootId = platform::bootId();
        m_entry.name = m_name;
        if (m_linkSource)
            m_entry.link = m_linkSource();
        writeJournal();
        m_heartbeat.start();
    }
    step([this] { setTotalSeconds(loadTotal()); });
    step([this] { m_history.load(); });
    Q_EMIT connectionStarted(m_name, m_start);
    return true;
}

bool ConnectionAccounting::rename(const QString& name) {
    if (!running() || name == m_name)
        return false;
    m_name = name;
    if (m_journal) {
        m_entry.name = m_name;
        writeJournal();
    }
    return true;
}

std::optional<ConnectionRecord> ConnectionAccounting::end(std::optional<usage::Volume> volume) {
    if (!m_enabled)
        return std::nullopt;
    // One reading for the total and the line. The length is the boot clock's: no clock step or
    // daylight-saving change moves it, and a suspend counts. The end is the start plus that
    // length, so the line's fields agree with each other and the total grows by exactly the
    // line's duration.
    const platform::ClockReading now = m_clocks.read();
    const ConnectionSpan span = connectionSpan(m_start, m_startBootMsecs, now.bootMsecs);
    ConnectionRecord record;
    record.name = m_name;
    record.start = m_start;
    record.end = span.end;
    record.seconds = span.seconds;
    record.line = history::buildHistoryLine(record.start, record.end, record.seconds, record.name);
    // The journal says what is about to be saved before either save: a kill between the two, or
    // during one, is completed by the next start.
    if (m_journal) {
        m_heartbeat.stop();
        m_entry.state = JournalEntry::State::Ending;
        m_entry.heartbeatBootMsecs = now.bootMsecs;
        m_entry.line = record.line;
        m_entry.seconds = record.seconds;
        m_entry.totalFound = m_total;
        // What the end's own reading says, as the usage line below will.
        m_entry.volume = volume;
        writeJournal();
    }
    // A total edited by hand may sit near the limit; wrap rather than overflow.
    setTotalSeconds(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(m_total) + static_cast<std::uint32_t>(record.seconds)));
    const bool totalSaved = step([this] { saveTotal(m_total); });
    record.volume = volume;
    m_history.append(record.line);
    if (volume)
        m_usage.append(record.line, *volume);
    m_name.clear();
    // The usage lines follow the history as it is on disk: while it is not saved, they wait.
    if (step([this] { saveOrRescue(); }))
        step([this] { m_usage.saveNew([this]() -> const history::HistoryLineList& { return m_history.lines(); }); });
    // Saved, or kept in the rescue file: either way the journal has nothing more to complete.
    // What failed otherwise stays in memory for the next save and the rescue at exit, and the
    // journal stays too, for a kill before then.
    if (m_journal && totalSaved && m_history.unsavedLines().isEmpty())
        m_journal->remove();
    m_start = 0;
    m_startBootMsecs = 0;
    Q_EMIT connectionEnded(record);
    return record;
}

void ConnectionAccounting::park(const ConnectionRecord& record, const platform::links::LinkMark& link) {
    if (!m_journal)
        return;
    JournalEntry entry;
    entry.writer = platform::currentProcess();
    entry.start = record.end;
    entry.startBootMsecs = m_clocks.bootMsecs();
    entry.heartbeatBootMsecs = entry.startBootMsecs;
    entry.name = record.name;
    entry.link = link;
    entry.parked = true;
    try {
        m_journal->writeParked(entry);
    } catch (const std::exception& error) {
        // Only what the next run could go on from is lost: this run's line is saved.
        std::fprintf(stderr, "konnarit: %s\n", error.what());
    }
}

bool ConnectionAccounting::handOver() {
    if (!running())
        return false;
    if (m_journal) {
        m_heartbeat.stop();
        m_entry.heartbeatBootMsecs = m_clocks.bootMsecs();
        if (m_volumeSource) {
            if (const std::optional<usage::Volume> volume = m_volumeSource())
                m_entry.volume = volume;
        }
        if (m_linkSource)
            m_entry.link = m_linkSource();
        m_entry.handedOver = true;
        writeJournal();
    }
    m_start = 0;
    m_startBootMsecs = 0;
    m_name.clear();
    return true;
}

void ConnectionAccounting::saveOrRescue() {
    try {
        m_history.saveOnceRead();
    } catch (const history::HistoryFullError& full) {
        // No later save can take the line while the history is full: it goes to the rescue file
        // at once, rather than waiting in memory for the exit.
        try {
            history::appendRescueFile(m_history.unsavedLines(), std::nullopt);
        } catch (const std::exception& error) {
            throw platform::Error(full.message() + QLatin1Char(' ') + QString::fromUtf8(error.what()));
        }
        m_history.forgetUnsaved();
        throw platform::Error(full.message() +
                              QStringLiteral(" The new line has been added to \"%1\".").arg(history::rescueFilePath()));
    }
}

std::int64_t ConnectionAccounting::elapsedSeconds() const {
    if (!running())
        return 0;
    return connectionSpan(m_start, m_startBootMsecs, m_clocks.bootMsecs()).seconds;
}

void ConnectionAccounting::setTotalSeconds(std::int32_t total) {
    if (total == m_total)
        return;
    m_total = total;
    Q_EMIT totalChanged(total);
}

std::int32_t ConnectionAccounting::loadTotal() {
    if (m_unsavedTotal)
        return *m_unsavedTotal;
    return m_totalStore.load();
}

void ConnectionAccounting::saveTotal(std::int32_t total) {
    try {
        m_totalStore.save(total);
        m_unsavedTotal.reset();
    } catch (...) {
        m_unsavedTotal = total;
        throw;
    }
}

void ConnectionAccounting::resetTotal(std::int32_t total) {
    setTotalSeconds(total);
    saveTotal(total);
}

void ConnectionAccounting::clearHistory() {
    m_history.clear();
    m_usage.clear();
    m_usage.save(m_history.lines());
}

QStringList ConnectionAccounting::saveWhatIsLeft() {
    QStringList problems;
    const auto attempt = [&problems](auto&& save) {
        try {
            save();
        } catch (const std::exception& error) {
            problems << QString::fromUtf8(error.what());
        }
    };
    if (!m_history.unsavedLines().isEmpty())
        attempt([this] { m_history.saveOnceRead(); });
    if (m_unsavedTotal)
        attempt([this] { saveTotal(*m_unsavedTotal); });
    if (!m_usage.unsavedLines().isEmpty() && m_history.unsavedLines().isEmpty() && m_history.unreadReason().isEmpty())
        attempt([this] {
            // Matched against the history as it is on disk: one changed since it was read would
            // lose the volumes of the lines it gained.
            m_history.load();
            m_usage.save(m_history.lines());
        });
    if (problems.isEmpty()) {
        if (m_journal && !running())
            m_journal->remove();
        return problems;
    }

    // Kept where the user finds it rather than lost with the process.
    QStringList kept;
    try {
        if (!m_history.unsavedLines().isEmpty() || m_unsavedTotal) {
            history::appendRescueFile(m_history.unsavedLines(), m_unsavedTotal);
            kept << history::rescueFilePath();
            m_history.forgetUnsaved();
            m_unsavedTotal.reset();
        }
        if (!m_usage.unsavedLines().isEmpty()) {
            m_usage.rescueUnsaved();
            kept << usage::usageRescueFilePath();
        }
        if (!kept.isEmpty())
            problems << QStringLiteral("What could not be saved has been added to \"%1\"; the help tells how to "
                                       "merge it by hand.")
                            .arg(kept.join(QStringLiteral("\" and \"")));
        // Kept in the rescue file, it must not be recorded again from the journal.
        if (m_journal && !running())
            m_journal->remove();
    } catch (const std::exception& error) {
        problems << QString::fromUtf8(error.what()) << QStringLiteral("What could not be saved is lost.");
    }
    for (QString& problem : problems) {
        if (!problem.endsWith(QLatin1Char('.')))
            problem += QLatin1Char('.');
    }
    return problems;
}

} // namespace connection
