// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/ConnectionJournal.h"

#include "logic/connection/ConnectionSpan.h"
#include "logic/connection/TotalStore.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryStore.h"
#include "logic/usage/UsageStore.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QUrl>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace connection {

namespace {

const QByteArray Header = QByteArrayLiteral("Konnarit connection journal 1");
const QString Prefix = QStringLiteral("Connection.");
const QString Suffix = QStringLiteral(".journal");
const QString ParkedSuffix = QStringLiteral(".parked");
// A journal is a few hundred bytes; anything much larger is not one.
constexpr qint64 MaxJournalBytes = 64 * 1024;

QByteArray text(const QString& value) {
    return QUrl::toPercentEncoding(value);
}

std::optional<std::int64_t> integer(const QMap<QByteArray, QByteArray>& fields, const char* key) {
    bool ok = false;
    const std::int64_t value = fields.value(key).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

QString folderOrSettings(const QString& folder) {
    return folder.isEmpty() ? platform::paths::settingsDir() : folder;
}

} // namespace

QByteArray encodeJournal(const JournalEntry& entry) {
    QByteArray out = Header + '\n';
    const auto put = [&out](const char* key, const QByteArray& value) { out += key + ('=' + value) + '\n'; };
    put("state", entry.state == JournalEntry::State::Timing ? "timing" : "ending");
    put("pid", QByteArray::number(entry.writer.pid));
    put("process-start", entry.writer.startTime);
    put("start-msecs", QByteArray::number(std::llround(entry.start * platform::MSecsPerDay)));
    put("start-boot-msecs", QByteArray::number(entry.startBootMsecs));
    put("heartbeat-boot-msecs", QByteArray::number(entry.heartbeatBootMsecs));
    if (!entry.bootId.isEmpty())
        put("boot-id", entry.bootId.toPercentEncoding());
    put("name", text(entry.name));
    if (entry.volume) {
        put("received", QByteArray::number(entry.volume->received));
        put("sent", QByteArray::number(entry.volume->sent));
    }
    if (entry.link) {
        put("link-name", text(entry.link->name));
        put("link-boot", text(QString::fromLatin1(entry.link->bootId)));
        put("link-index", QByteArray::number(entry.link->index));
        put("link-carrier-changes", QByteArray::number(entry.link->carrierChanges));
        put("link-received", QByteArray::number(entry.link->received));
        put("link-sent", QByteArray::number(entry.link->sent));
        if (!entry.link->activation.isEmpty())
            put("link-activation", text(entry.link->activation));
    }
    if (entry.handedOver)
        put("handed-over", "1");
    if (entry.parked)
        put("parked", "1");
    if (entry.state == JournalEntry::State::Ending) {
        put("line", text(entry.line));
        put("seconds", QByteArray::number(entry.seconds));
        put("total-found", QByteArray::number(entry.totalFound));
        put("after-crash", entry.afterCrash ? "1" : "0");
    }
    put("end", "");
    return out;
}

std::optional<JournalEntry> decodeJournal(const QByteArray& data, QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QList<QByteArray> lines = data.split('\n');
    if (lines.isEmpty() || lines.first() != Header)
        return fail(QStringLiteral("It does not begin as a journal does"));
    QMap<QByteArray, QByteArray> fields;
    bool ended = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (ended) {
            if (!line.isEmpty())
                return fail(QStringLiteral("Something follows its end"));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            return fail(QStringLiteral("Line %1 is not a key and a value").arg(i + 1));
        const QByteArray key = line.left(equals);
        if (key == "end")
            ended = true;
        else
            fields.insert(key, line.mid(equals + 1));
    }
    // Written whole and renamed into place, a journal always ends so: without it, it was cut short.
    if (!ended)
        return fail(QStringLiteral("It is cut short"));

    JournalEntry entry;
    const QByteArray state = fields.value("state");
    if (state == "timing")
        entry.state = JournalEntry::State::Timing;
    else if (state == "ending")
        entry.state = JournalEntry::State::Ending;
    else
        return fail(QStringLiteral("Its state is neither timing nor ending"));
    const auto pid = integer(fields, "pid");
    const auto start = integer(fields, "start-msecs");
    const auto startBoot = integer(fields, "start-boot-msecs");
    const auto heartbeat = integer(fields, "heartbeat-boot-msecs");
    if (!pid || *pid <= 0 || !start || !startBoot || !heartbeat || !fields.contains("name") ||
        !fields.contains("process-start"))
        return fail(QStringLiteral("A value is missing or is not a number"));
    // Dates from 1899 on and boot clocks, each within a thousand years: anything else is not ours.
    constexpr std::int64_t Limit = std::int64_t(1) << 45;
    if (*start < 0 || *start > Limit || *startBoot < 0 || *startBoot > Limit || *heartbeat < 0 || *heartbeat > Limit)
        return fail(QStringLiteral("A time is out of range"));
    entry.writer = {*pid, fields.value("process-start")};
    entry.start = double(*start) / platform::MSecsPerDay;
    entry.startBootMsecs = *startBoot;
    entry.heartbeatBootMsecs = *heartbeat;
    entry.bootId = QByteArray::fromPercentEncoding(fields.value("boot-id"));
    entry.name = QUrl::fromPercentEncoding(fields.value("name"));
    // A journal of a line that counts nothing, or of an earlier version, has no volume.
    if (fields.contains("received") || fields.contains("sent")) {
        bool receivedOk = false;
        bool sentOk = false;
        const std::uint64_t received = fields.value("received").toULongLong(&receivedOk);
        const std::uint64_t sent = fields.value("sent").toULongLong(&sentOk);
        if (!receivedOk || !sentOk)
            return fail(QStringLiteral("Its volume is missing a part or is not a number"));
        entry.volume = usage::Volume{received, sent};
    }
    // The link's mark is whole or left out: a journal of an earlier version has none.
    if (fields.contains("link-name")) {
        const auto index = integer(fields, "link-index");
        bool changesOk = false, receivedOk = false, sentOk = false;
        platform::links::LinkMark link;
        link.carrierChanges = fields.value("link-carrier-changes").toULongLong(&changesOk);
        link.received = fields.value("link-received").toULongLong(&receivedOk);
        link.sent = fields.value("link-sent").toULongLong(&sentOk);
        if (!index || !changesOk || !receivedOk || !sentOk || !fields.contains("link-boot"))
            return fail(QStringLiteral("Its link is missing a part or is not a number"));
        link.name = QUrl::fromPercentEncoding(fields.value("link-name"));
        link.bootId = QUrl::fromPercentEncoding(fields.value("link-boot")).toLatin1();
        link.index = *index;
        // Only where the network manager told it; an earlier version's mark has none.
        link.activation = QUrl::fromPercentEncoding(fields.value("link-activation"));
        entry.link = link;
    }
    entry.handedOver = fields.value("handed-over") == "1";
    entry.parked = fields.value("parked") == "1";
    if (entry.state == JournalEntry::State::Ending) {
        const auto seconds = integer(fields, "seconds");
        const auto total = integer(fields, "total-found");
        if (!seconds || *seconds < 0 || !total || *total < INT32_MIN || *total > INT32_MAX || !fields.contains("line"))
            return fail(QStringLiteral("A value of the ending connection is missing or is not a number"));
        entry.line = QUrl::fromPercentEncoding(fields.value("line"));
        entry.seconds = *seconds;
        entry.totalFound = std::int32_t(*total);
        entry.afterCrash = fields.value("after-crash") == "1";
    }
    return entry;
}

ConnectionJournal::ConnectionJournal(QString folder) : m_folder(std::move(folder)) {}

QString ConnectionJournal::fileName(std::int64_t pid) {
    return Prefix + QString::number(pid) + Suffix;
}

namespace {

bool isNameWith(const QString& name, const QString& suffix) {
    if (!name.startsWith(Prefix) || !name.endsWith(suffix) || name.size() <= Prefix.size() + suffix.size())
        return false;
    const QStringView digits = QStringView(name).sliced(Prefix.size(), name.size() - Prefix.size() - suffix.size());
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

bool ConnectionJournal::isJournalName(const QString& name) {
    return isNameWith(name, Suffix);
}

bool ConnectionJournal::isParkedName(const QString& name) {
    return isNameWith(name, ParkedSuffix);
}

QString ConnectionJournal::parkedPath() const {
    return folderOrSettings(m_folder) + QLatin1Char('/') + Prefix +
           QString::number(QCoreApplication::applicationPid()) + ParkedSuffix;
}

void ConnectionJournal::writeParked(const JournalEntry& entry) {
    if (m_folder.isEmpty())
        platform::paths::ensureSettingsDir();
    platform::writeFileAtomically(parkedPath(), encodeJournal(entry));
}

QString ConnectionJournal::path() const {
    return folderOrSettings(m_folder) + QLatin1Char('/') + fileName(QCoreApplication::applicationPid());
}

void ConnectionJournal::write(const JournalEntry& entry) {
    if (m_folder.isEmpty())
        platform::paths::ensureSettingsDir();
    platform::writeFileAtomically(path(), encodeJournal(entry));
}

void ConnectionJournal::remove() {
    QFile::remove(path());
}

namespace {

// Whether `data` holds `line` as a whole line.
bool holdsLine(const QByteArray& data, const QByteArray& line) {
    qsizetype from = data.size();
    while (from >= 0) {
        const qsizetype at = data.lastIndexOf(line, from);
        if (at < 0)
            return false;
        const qsizetype after = at + line.size();
        const bool startsLine = at == 0 || data.at(at - 1) == '\n' || data.at(at - 1) == '\r';
        const bool endsLine = after == data.size() || data.at(after) == '\r' || data.at(after) == '\n';
        if (startsLine && endsLine)
            return true;
        from = at - 1;
    }
    return false;
}

// A killed append leaves the start of the ending connection's line without its line end: that
// part goes, so the line is written whole after the lines before it.
void repairCutLine(const QString& path, const QByteArray& line, QByteArray& data) {
    if (data.isEmpty() || data.endsWith('\n') || data.endsWith('\r'))
        return;
    const qsizetype lastEnd = std::max(data.lastIndexOf('\n'), data.lastIndexOf('\r'));
    const QByteArray cut = data.mid(lastEnd + 1);
    if (!line.startsWith(cut))
        return; // a line of someone else's, merely without its line end
    data.truncate(lastEnd + 1);
    platform::writeFileAtomically(path, data);
}

QString sentence(QString text) {
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// The present, as a journal's clocks are weighed against it.
struct Present {
    platform::TDateTime wall = 0;
    std::int64_t bootMsecs = 0;
    QByteArray bootId;
};

// Why the journal cannot be true, for a journal kept aside; empty when it can. A connection
// being timed whose heartbeat lies past what the boot clock can have reached is cut to that, and
// `cut` set: a journal is only written by a program that was there, so its start is believed
// before its last heartbeat.
QString implausibility(JournalEntry& entry, const Present& now, bool* cut) {
    *cut = false;
    if (entry.heartbeatBootMsecs < entry.startBootMsecs)
        return QStringLiteral("Its last sign of life lies before the connection's start");
    // An earlier version wrote no boot: a start the boot clock has passed is taken for this boot's.
    const bool thisBoot = entry.bootId.isEmpty() ? entry.startBootMsecs <= now.bootMsecs : entry.bootId == now.bootId;
    std::int64_t reachable = 0; // the latest boot-clock reading the connection can have lasted to
    if (thisBoot) {
        if (entry.startBootMsecs > now.bootMsecs)
            return QStringLiteral("Its start lies ahead of the present on the machine's clock");
        reachable = now.bootMsecs;
    } else {
        // Of an earlier boot: over before the machine last started.
        const std::int64_t bootStarted = std::llround(now.wall * platform::MSecsPerDay) - now.bootMsecs;
        const std::int64_t started = std::llround(entry.start * platform::MSecsPerDay);
        if (started > bootStarted)
            return QStringLiteral("It is of an earlier start of the machine, but its connection started after the "
                                  "machine last started");
        reachable = entry.startBootMsecs + (bootStarted - started);
    }
    if (entry.heartbeatBootMsecs <= reachable)
        return {};
    // The end's own line would be written as it stands: an end that cannot be is not believed.
    if (entry.state == JournalEntry::State::Ending)
        return QStringLiteral("Its connection ends ahead of the present");
    entry.heartbeatBootMsecs = reachable;
    *cut = true;
    return {};
}

// Records what one journal of a program that is gone left; true when nothing remains to do.
bool complete(const QString& journalPath, JournalEntry entry, bool cut, history::HistoryStore& history,
              TotalStore& total, usage::UsageStore* usage, JournalRecovery& result, const LinkStillUp& stillUp) {
    const bool goesOn = entry.state == JournalEntry::State::Timing && entry.link && stillUp && stillUp(*entry.link);
    if (entry.state == JournalEntry::State::Timing && (entry.parked || (entry.handedOver && goesOn))) {
        // Nothing to record: the next connection of its link takes it on. A handed-over one has no
        // line yet: what it carried up to its mark is the next one's, and its journal stays until
        // that one has taken it on, since nothing else would record it if the link changes first.
        if (goesOn)
            result.continuations.append({*entry.link, entry.name, entry.start, entry.startBootMsecs,
                                         entry.handedOver ? entry.volume : std::nullopt,
                                         entry.handedOver ? journalPath : QString()});
        return !(goesOn && entry.handedOver);
    }
    try {
        if (entry.state == JournalEntry::State::Timing) {
            // Up to the last heartbeat: the last moment it is known to have been connected.
            const ConnectionSpan span = connectionSpan(entry.start, entry.startBootMsecs, entry.heartbeatBootMsecs);
            entry.state = JournalEntry::State::Ending;
            entry.seconds = span.seconds;
            entry.line = history::buildHistoryLine(entry.start, span.end, span.seconds, entry.name);
            entry.totalFound = total.load();
            // A connection handed over was not lost by a crash: it is recorded unsaid.
            entry.afterCrash = !entry.handedOver;
            // From here on a kill during this recovery is itself recovered the same way.
            platform::writeFileAtomically(journalPath, encodeJournal(entry));
            // Its link still up, the next connection of it goes on from the end of this line.
            if (goesOn)
                result.continuations.append(
                    {*entry.link, entry.name, span.end, entry.heartbeatBootMsecs, std::nullopt, {}});
        }

        const QString path = history.path();
        if (path.isEmpty())
            throw platform::FileCreateError(history::HistoryFileName,
                                            QStringLiteral("The working directory no longer exists."));
        const QByteArray line = entry.line.toUtf8();
        const platform::RegularFile file = platform::readRegularFile(path, qint64(1) << 30);
        if (file.status == platform::RegularFile::Status::Unreadable)
            throw platform::FileOpenError(path, file.problem);
        QByteArray data = file.data;
        if (file.status == platform::RegularFile::Status::Read)
            repairCutLine(path, line, data);
        if (!holdsLine(data, line)) {
            try {
                history.load();
                history.append(entry.line);
                history.saveOnceRead();
            } catch (...) {
                // The journal stays and the next start tries again; the lines held now must not
                // carry this one into a later save as well.
                history.forgetUnsaved();
                history.setLines({});
                throw;
            }
        }

        if (total.load() == entry.totalFound && entry.seconds != 0)
            total.save(std::int32_t(std::uint32_t(entry.totalFound) + std::uint32_t(entry.seconds)));

        // The usage line goes after the history line it belongs to, as at a connection's end; a
        // kill after it was written leaves nothing to add.
        // The history may not have been read (its line was there already): the usage line is added
        // to the file's own lines, never matched against a history this start has not read.
        if (usage && entry.volume)
            usage->addToFile(entry.line, *entry.volume);
    } catch (const std::exception& error) {
        result.problems << sentence(QString::fromUtf8(error.what()));
        return false;
    }
    if (entry.afterCrash) {
        const QString started = platform::dateTimeText(entry.start);
        const QString length = history::durationFieldText(entry.seconds);
        result.told << (entry.name.isEmpty()
                            ? QStringLiteral(
                                  "The connection of %1 was still being timed when the program last ended; it "
                                  "has been recorded up to its last sign of life, with %2.")
                                  .arg(started, length)
                            : QStringLiteral("The connection \"%1\" of %2 was still being timed when the program last "
                                             "ended; it has been recorded up to its last sign of life, with %3.")
                                  .arg(entry.name, started, length));
        if (cut)
            result.told.last() += QStringLiteral(" Its journal said it lasted longer than the machine's clock allows; "
                                                 "it was cut to what the clock allows.");
    }
    return true;
}

QString asideName(const QString& path) {
    QString aside = path + QStringLiteral(".broken");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".broken.%1").arg(n);
    return aside;
}

} // namespace

JournalRecovery recoverJournals(history::HistoryStore& history, TotalStore& total, usage::UsageStore* usage,
                                const QString& folder, const LinkStillUp& stillUp) {
    return recoverJournals(history, total, usage, folder, *platform::systemClocks(), stillUp);
}

JournalRecovery recoverJournals(history::HistoryStore& history, TotalStore& total, usage::UsageStore* usage,
                                const QString& folder, const platform::Clocks& clocks, const LinkStillUp& stillUp) {
    JournalRecovery result;
    const platform::ClockReading reading = clocks.read();
    const Present present{reading.wall, reading.bootMsecs, platform::bootId()};
    const QDir dir(folderOrSettings(folder));
    if (!dir.exists())
        return result;
    const platform::ProcessIdentity self = platform::currentProcess();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // A journal's save killed between naming its new content and renaming it left that behind.
    for (const QString& name : names) {
        for (const QString& suffix : {Suffix, ParkedSuffix}) {
            const qsizetype end = name.indexOf(suffix);
            if (name.startsWith(QLatin1Char('.')) && end > 0 &&
                isNameWith(name.mid(1, end - 1 + suffix.size()), suffix))
                platform::removeStaleTemporaries(dir.filePath(name.mid(1, end - 1 + suffix.size())));
        }
    }
    for (const QString& name : names) {
        if (!ConnectionJournal::isJournalName(name) && !ConnectionJournal::isParkedName(name))
            continue;
        const QString path = dir.filePath(name);
        // Only the user's own program writes here: a journal of someone else's would record what
        // they chose in the user's history and total.
        struct stat owner {};
        if (::lstat(QFile::encodeName(path).constData(), &owner) == 0 && owner.st_uid != ::geteuid()) {
            const QString aside = asideName(path);
            const bool kept = QFile::rename(path, aside);
            result.problems << (kept ? QStringLiteral("The connection journal \"%1\" belongs to another user (uid %2), "
                                                      "not to you. It has been kept as \"%3\"; nothing was recorded "
                                                      "from it.")
                                           .arg(path)
                                           .arg(owner.st_uid)
                                           .arg(aside)
                                     : QStringLiteral("The connection journal \"%1\" belongs to another user (uid %2), "
                                                      "not to you, and could not be put aside; nothing was recorded "
                                                      "from it.")
                                           .arg(path)
                                           .arg(owner.st_uid));
            continue;
        }
        QString why;
        std::optional<JournalEntry> entry;
        const platform::RegularFile file = platform::readRegularFile(path, MaxJournalBytes);
        if (file.status == platform::RegularFile::Status::Missing)
            continue; // its program ended it meanwhile
        if (file.status == platform::RegularFile::Status::Unreadable)
            why = file.problem;
        else
            entry = decodeJournal(file.data, &why);
        // A running program's journal is its own business, and so is ours.
        if (entry && (entry->writer == self || platform::processRunning(entry->writer)))
            continue;
        bool cut = false;
        const bool readable = entry.has_value();
        if (entry) {
            why = implausibility(*entry, present, &cut);
            if (!why.isEmpty())
                entry.reset();
        }
        if (!entry) {
            const QString aside = asideName(path);
            const bool kept = QFile::rename(path, aside);
            const QString fault = readable ? QStringLiteral("cannot be true") : QStringLiteral("cannot be read");
            result.problems << sentence(
                kept ? QStringLiteral("The connection journal \"%1\" %2: %3. It has been kept as \"%4\"; nothing was "
                                      "recorded from it")
                           .arg(path, fault, sentence(why).chopped(1), aside)
                     : QStringLiteral("The connection journal \"%1\" %2: %3. It could not be put aside either; "
                                      "nothing was recorded from it")
                           .arg(path, fault, sentence(why).chopped(1)));
            continue;
        }
        if (complete(path, *entry, cut, history, total, usage, result, stillUp))
            QFile::remove(path);
    }
    return result;
}

} // namespace connection
