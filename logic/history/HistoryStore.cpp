// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryStore.h"

#include "logic/history/HistoryFile.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"

#include <QCoreApplication>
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
    m_noted = true;
}

void HistoryStore::linesChanged() {
    m_error.reset();
}

void HistoryStore::changedByOthers() {
    if (m_held == Held::File)
        dropLines();
    m_firstKnown = false;
    m_error.reset();
    m_errorDue = m_errorDue || m_noted;
}

void HistoryStore::dropLines() const {
    // Kept until the next read has made its own, or the event is done: what a caller still looks
    // at stays valid through this event.
    m_held = Held::None;
    scheduleRelease();
}

void HistoryStore::scheduleRelease() const {
    if (m_releaseDue || !QCoreApplication::instance())
        return;
    m_releaseDue = true;
    QMetaObject::invokeMethod(
        const_cast<HistoryStore*>(this), [this] { const_cast<HistoryStore*>(this)->releaseLines(); },
        Qt::QueuedConnection);
}

void HistoryStore::releaseLines() {
    m_releaseDue = false;
    if (m_held == Held::Set)
        return;
    m_lines = history::HistoryLineList();
    m_held = Held::None;
}

bool HistoryStore::load() {
    if (!fileExists()) {
        m_unread.clear();
        m_known.reset();
        m_firstKnown = false;
        return false;
    }
    if (m_unread.isEmpty() && fileUnchanged())
        return true;
    const std::optional<FileIdentity> before = fileIdentity(path());
    std::optional<QString> first;
    try {
        first = history::readFirstHistoryLine();
    } catch (const platform::FileOpenError& error) {
        m_unread = error.reason().isEmpty() ? QStringLiteral("unknown reason") : error.reason();
        m_known.reset();
        throw;
    }
    m_unread.clear();
    // The file as it now stands is the store's: lines set by hand or held from before give way.
    const bool noted = m_noted;
    dropLines();
    linesChanged();
    m_errorDue = m_errorDue || noted;
    m_first = std::move(first);
    // Changed while it was read: the next load looks again.
    m_known = before && fileIdentity(path()) == before ? before : std::nullopt;
    m_firstKnown = m_known.has_value();
    m_noted = true;
    return true;
}

std::optional<QString> HistoryStore::firstLine() {
    if (m_held != Held::None)
        return m_lines.isEmpty() ? std::nullopt : std::optional<QString>(m_lines.first());
    if (!m_firstKnown || !fileUnchanged()) {
        try {
            m_first = fileExists() ? history::readFirstHistoryLine() : std::nullopt;
        } catch (const platform::FileOpenError&) {
            return std::nullopt;
        }
    }
    if (m_first)
        return m_first;
    return m_unsaved.isEmpty() ? std::nullopt : std::optional<QString>(m_unsaved.first());
}

const history::HistoryLineList& HistoryStore::lines() const {
    if (m_held != Held::None)
        return m_lines;
    history::HistoryLineList lines;
    const std::optional<FileIdentity> before = fileIdentity(path());
    if (before) {
        try {
            lines = history::mapHistoryFile();
            m_unread.clear();
        } catch (const platform::FileOpenError& error) {
            m_unread = error.reason().isEmpty() ? QStringLiteral("unknown reason") : error.reason();
        }
    }
    // Not the file as it was noted: what was known of it (the tree's error) is not known of these.
    if (before != m_known) {
        m_error.reset();
        m_errorDue = m_errorDue || m_noted;
    }
    m_known = m_unread.isEmpty() && fileIdentity(path()) == before ? before : std::nullopt;
    lines += m_unsaved;
    m_lines = std::move(lines);
    m_held = Held::File;
    // Dropped once the event that asked for them is done; a later one reads them again.
    scheduleRelease();
    return m_lines;
}

void HistoryStore::setLines(history::HistoryLineList lines) {
    m_lines = std::move(lines);
    m_held = Held::Set;
    m_known.reset();
    m_firstKnown = false;
    linesChanged();
    m_errorDue = m_errorDue || m_noted;
}

void HistoryStore::append(const QString& line) {
    if (m_held != Held::None)
        m_lines.append(line);
    m_unsaved.append(line);
    // The program's own line reads, and the lines before it read as they did: the error stays.
}

void HistoryStore::save() {
    // The recorded lines must never be replaced by a list that does not hold them.
    const auto refuseUnread = [this] {
        if (!m_unread.isEmpty() && fileExists())
            throw platform::unreadFileRefusal(path(), m_unread);
    };
    refuseUnread();
    const history::HistoryLineList& all = lines();
    refuseUnread();
    history::writeHistoryFile(all);
    m_unsaved.clear();
    noteFile();
    m_first = all.isEmpty() ? std::nullopt : std::optional<QString>(all.first());
    m_firstKnown = true;
    if (m_held == Held::Set)
        m_held = Held::File;
}

void HistoryStore::saveOnceRead() {
    // The new lines go at the file's end, in one write, whatever the size of the history and
    // whoever else wrote to it: nothing of it is read. A kill during it leaves at most the start
    // of the last line, which the next start completes from the connection journal.
    if (m_unread.isEmpty() && !m_unsaved.isEmpty() && appendUnsaved())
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
    // Someone else wrote to it since: what they wrote stays before the new lines, and what was
    // known of the old file is not known of this one.
    if (!fileUnchanged())
        changedByOthers();
    // Whole or nothing: a failed append leaves the file as it was.
    platform::appendToFile(file, bytes);
    if (info.st_size == 0 || !m_firstKnown) {
        m_first = info.st_size == 0 ? std::optional<QString>(m_unsaved.first()) : std::nullopt;
        m_firstKnown = info.st_size == 0;
    }
    m_unsaved.clear();
    noteFile();
    return true;
}

void HistoryStore::clear() {
    m_lines = history::HistoryLineList();
    m_held = Held::Set;
    linesChanged();
    save();
}

history::HistoryTree HistoryStore::tree(const platform::FormatSettings& settings, int currentYear) {
    history::HistoryTree tree = history::buildHistoryTree(lines(), settings, currentYear, path());
    m_error = tree.error;
    m_errorDue = false;
    m_errorSettings = settings;
    m_errorYear = currentYear;
    return tree;
}

QString HistoryStore::lineError(const platform::FormatSettings& settings, int currentYear) {
    if (m_error && m_errorYear == currentYear && sameSettings(m_errorSettings, settings))
        return *m_error;
    // The lines as the program found them at its start, with its own after them: nothing new to
    // tell until they are shown.
    if (!m_error && !m_errorDue)
        return {};
    // Built for its error only: the tree itself is not kept, since a hidden window shows nothing.
    return tree(settings, currentYear).error;
}

} // namespace history
