// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryStore.h"

#include "logic/history/HistoryFile.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace history {

namespace {

bool sameSettings(const platform::FormatSettings& a, const platform::FormatSettings& b) {
    if (a.shortDate.size() != b.shortDate.size())
        return false;
    for (qsizetype i = 0; i < a.shortDate.size(); ++i) {
        if (a.shortDate[i].field != b.shortDate[i].field || a.shortDate[i].width != b.shortDate[i].width)
            return false;
    }
    return a.dateSeparator == b.dateSeparator && a.timeSeparator == b.timeSeparator &&
           a.hourLeadingZero == b.hourLeadingZero && a.twelveHour == b.twelveHour &&
           a.designatorFirst == b.designatorFirst && a.amDesignator == b.amDesignator &&
           a.pmDesignator == b.pmDesignator && a.longMonthNames == b.longMonthNames;
}

} // namespace

HistoryStore::HistoryStore(QObject* parent) : QObject(parent) {}

QString HistoryStore::path() const {
    return history::historyFilePath();
}

bool HistoryStore::fileExists() const {
    return history::historyFileExists();
}

bool HistoryStore::fileUnchanged() const {
    return m_known && fileIdentity(path()) == m_known;
}

void HistoryStore::noteFile() {
    m_known = fileIdentity(path());
}

void HistoryStore::linesChanged() {
    m_error.reset();
}

bool HistoryStore::load() {
    if (!fileExists()) {
        m_unread.clear();
        m_known.reset();
        return false;
    }
    if (m_unread.isEmpty() && fileUnchanged())
        return true;
    const std::optional<FileIdentity> before = fileIdentity(path());
    history::HistoryLineList lines;
    try {
        lines = history::readHistoryFile();
    } catch (const platform::FileOpenError& error) {
        m_unread = error.reason().isEmpty() ? QStringLiteral("unknown reason") : error.reason();
        m_known.reset();
        throw;
    }
    m_unread.clear();
    // Changed while it was read: what was read may be neither the old nor the new file, so the
    // next load reads it again.
    m_known = before && fileIdentity(path()) == before ? before : std::nullopt;
    lines += m_unsaved;
    m_lines = std::move(lines);
    linesChanged();
    return true;
}

void HistoryStore::setLines(history::HistoryLineList lines) {
    m_lines = std::move(lines);
    m_known.reset();
    linesChanged();
}

void HistoryStore::append(const QString& line) {
    m_lines.append(line);
    m_unsaved.append(line);
    // The program's own line reads, and the lines before it read as they did: the error stays.
}

void HistoryStore::save() {
    // The recorded lines must never be replaced by a list that does not hold them.
    if (!m_unread.isEmpty() && fileExists())
        throw platform::unreadFileRefusal(path(), m_unread);
    history::writeHistoryFile(m_lines);
    m_unsaved.clear();
    noteFile();
}

void HistoryStore::saveOnceRead() {
    // The file exactly as this store last read or wrote it: the new lines go at its end, in one
    // write, whatever the size of the history. A kill during it leaves at most the start of the
    // last line, which the next start completes from the connection journal.
    if (m_unread.isEmpty() && !m_unsaved.isEmpty() && fileUnchanged() && appendUnsaved())
        return;
    // A file that could not be read before may be readable now, and one that was written by someone
    // else (or made since it was found missing) holds lines this store has not seen: either way
    // the file's lines go first.
    if (!m_unread.isEmpty() || !fileUnchanged()) {
        try {
            load();
        } catch (const platform::FileOpenError&) {
            // The save refuses and says why.
        }
    }
    save();
}

bool HistoryStore::appendUnsaved() {
    const QString file = path();
    const QByteArray name = QFile::encodeName(file);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // A read-only file is the whole save's to refuse, with its reason.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.constData(), W_OK) != 0)
        return false;
    // Only after a line end: what else ends the file (a hand-written line without its end, NULs a
    // crashed file system left) is the whole save's to tidy, as it always was.
    if (info.st_size > 0) {
        QFile existing(file);
        char last = 0;
        if (!existing.open(QIODevice::ReadOnly) || !existing.seek(info.st_size - 1) || existing.read(&last, 1) != 1 ||
            (last != '\n' && last != '\r'))
            return false;
    }
    const QByteArray bytes = history::HistoryLineList(m_unsaved).toFileBytes();
    // Nor past the most that is read back: the whole save says so.
    if (info.st_size + bytes.size() > history::MaxHistoryBytes)
        return false;
    // Whole or nothing: a failed append leaves the file as it was.
    platform::appendToFile(file, bytes);
    m_unsaved.clear();
    noteFile();
    return true;
}

void HistoryStore::clear() {
    m_lines = history::HistoryLineList();
    linesChanged();
    save();
}

history::HistoryTree HistoryStore::tree(const platform::FormatSettings& settings, int currentYear) {
    history::HistoryTree tree = history::buildHistoryTree(m_lines, settings, currentYear, path());
    m_error = tree.error;
    m_errorSettings = settings;
    m_errorYear = currentYear;
    return tree;
}

QString HistoryStore::lineError(const platform::FormatSettings& settings, int currentYear) {
    if (m_error && m_errorYear == currentYear && sameSettings(m_errorSettings, settings))
        return *m_error;
    // Built for its error only: the tree itself is not kept, since a hidden window shows nothing.
    return tree(settings, currentYear).error;
}

} // namespace history
