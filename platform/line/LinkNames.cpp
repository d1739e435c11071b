// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinkNames.h"

#include "platform/storage/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

namespace platform::links {

namespace {

constexpr qint64 MaxRead = 64 * 1024;

// Never blocks on a FIFO left where a pid file should be; the lookups run on the UI thread.
QByteArray readFile(const QString& path) {
    return readRegularFile(path, MaxRead).data;
}

// /var/run is a link to /run on current systems; older setups keep the files there.
QStringList runDirs(const QString& root) {
    return {root + QStringLiteral("/run"), root + QStringLiteral("/var/run")};
}

QByteArray readRunFile(const QString& root, const QString& name) {
    for (const QString& dir : runDirs(root)) {
        const QString path = dir + QLatin1Char('/') + name;
        if (QFile::exists(path))
            return readFile(path);
    }
    return {};
}

QString procFile(const QString& root, qint64 pid, const char* name) {
    return root + QStringLiteral("/proc/%1/").arg(pid) + QLatin1String(name);
}

QByteArray commOf(qint64 pid, const QString& root) {
    return parseComm(readFile(procFile(root, pid, "comm")));
}

bool isPppd(qint64 pid, const QString& root) {
    return pid > 0 && commOf(pid, root) == "pppd";
}

QList<QByteArray> commandLine(qint64 pid, const QString& root) {
    return parseCommandLine(readFile(procFile(root, pid, "cmdline")));
}

// The value after the last `option` on a command line; empty when it is not there.
QByteArray optionValue(const QList<QByteArray>& arguments, const char* option) {
    QByteArray value;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option)
            value = arguments[i + 1];
    }
    return value;
}

// The pids that pppd's pid files give to interfaces other than `interfaceName`: /run/IFNAME.pid,
// and /run/ppp-LINKNAME.pid with the interface on its second line. `own` is set to a running
// pppd that one of them gives to `interfaceName` itself.
QSet<qint64> pidsOfOtherInterfaces(const QByteArray& interfaceName, const QString& root, qint64& own) {
    QSet<qint64> others;
    for (const QString& dir : runDirs(root)) {
        for (const QString& file : QDir(dir).entryList({QStringLiteral("*.pid")}, QDir::Files)) {
            const PidFile pidFile = parsePidFile(readFile(dir + QLatin1Char('/') + file));
            const qint64 pid = pidFile.pid;
            const QByteArray assigned =
                file.startsWith(QLatin1String("ppp-")) ? pidFile.interfaceName : QFile::encodeName(file.chopped(4));
            if (pid == 0 || assigned.isEmpty())
                continue;
            if (assigned != interfaceName)
                others.insert(pid);
            else if (own == 0 && isPppd(pid, root))
                own = pid;
        }
    }
    return others;
}

// pppd names the interfaces it makes itself "ppp" and the unit number.
bool isPppdDefaultName(const QByteArray& interfaceName) {
    if (!interfaceName.startsWith("ppp") || interfaceName.size() == 3)
        return false;
    return std::all_of(interfaceName.begin() + 3, interfaceName.end(), [](char c) { return c >= '0' && c <= '9'; });
}

qint64 parentOf(qint64 pid, const QString& root) {
    return parseParentPid(readFile(procFile(root, pid, "stat")));
}

} // namespace

PidFile parsePidFile(const QByteArray& content) {
    const QList<QByteArray> lines = content.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    return {ok && pid > 0 ? pid : 0, lines.value(1).trimmed()};
}

QByteArray parseComm(const QByteArray& content) {
    return content.endsWith('\n') ? content.chopped(1) : content;
}

QList<QByteArray> parseCommandLine(const QByteArray& content) {
    const QByteArray raw = content.endsWith('\0') ? content.chopped(1) : content;
    return raw.isEmpty() ? QList<QByteArray>{} : raw.split('\0');
}

qint64 parseParentPid(const QByteArray& stat) {
    // The command name in parentheses may hold blanks and parentheses of its own.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qint64 parent = fields[1].toLongLong(&ok);
    return ok && parent >= 0 ? parent : 0;
}

QByteArray interfaceFromArguments(const QList<QByteArray>& arguments) {
    QByteArray name = optionValue(arguments, "ifname");
    if (name.isEmpty()) {
        const QByteArray unit = optionValue(arguments, "unit");
        bool isNumber = false;
        unit.toUInt(&isNumber);
        if (isNumber)
            name = "ppp" + unit;
    }
    return name;
}

QByteArray nameFromArguments(const QList<QByteArray>& arguments) {
    for (const char* option : {"linkname", "call"}) {
        const QByteArray name = withoutControlCharacters(optionValue(arguments, option));
        if (!name.isEmpty())
            return name;
    }
    return {};
}

QByteArray withoutControlCharacters(const QByteArray& text) {
    // Invalid UTF-8 becomes U+FFFD, as the monitor shows it. C1 controls and the Unicode line
    // and paragraph separators are line breaks to some readers; format characters (the
    // bidirectional controls, the zero-width ones, tags) can make a name read as another.
    // Checked by code point, so the tags beyond the first plane go too.
    QList<uint> codePoints = QString::fromUtf8(text).toUcs4();
    codePoints.removeIf([](uint c) {
        const QChar::Category category = QChar::category(char32_t(c));
        return category == QChar::Other_Control || category == QChar::Other_Format || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size()).toUtf8();
}

qint64 pppdOf(const QByteArray& interfaceName, const QString& root) {
    if (interfaceName.isEmpty())
        return 0;
    const QString pidFile = QString::fromLocal8Bit(interfaceName) + QStringLiteral(".pid");
    const qint64 fromFile = parsePidFile(readRunFile(root, pidFile)).pid;
    // A pppd killed outright leaves its pid file behind.
    if (isPppd(fromFile, root))
        return fromFile;

    qint64 own = 0;
    const QSet<qint64> others = pidsOfOtherInterfaces(interfaceName, root, own);
    if (own != 0)
        return own;

    qint64 only = 0;
    int unassigned = 0;
    const QStringList entries = QDir(root + QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || !isPppd(pid, root))
            continue;
        const QByteArray assigned = interfaceFromArguments(commandLine(pid, root));
        if (assigned == interfaceName)
            return pid;
        if (assigned.isEmpty() && !others.contains(pid)) {
            only = pid;
            ++unassigned;
        }
    }
    // Another program's link (a modem's wwan0) is never run by a pppd that was left unnamed.
    return unassigned == 1 && isPppdDefaultName(interfaceName) ? only : 0;
}

QByteArray applicationName(const QByteArray& interfaceName, const QString& root) {
    const qint64 pppd = pppdOf(interfaceName, root);
    if (pppd == 0)
        return {};
    const qint64 parent = parentOf(pppd, root);
    const QByteArray name = parent > 1 ? withoutControlCharacters(commOf(parent, root)) : QByteArray();
    if (name.isEmpty() || name == "systemd" || name == "init")
        return QByteArrayLiteral("pppd");
    return name;
}

QByteArray entryName(const QByteArray& interfaceName, const QString& root) {
    for (const QString& dir : runDirs(root)) {
        const QStringList linkFiles = QDir(dir).entryList({QStringLiteral("ppp-*.pid")}, QDir::Files, QDir::Name);
        for (const QString& file : linkFiles) {
            const PidFile pidFile = parsePidFile(readFile(dir + QLatin1Char('/') + file));
            if (pidFile.interfaceName != interfaceName || !isPppd(pidFile.pid, root))
                continue;
            const QByteArray name = withoutControlCharacters(file.mid(4, file.size() - 8).toLocal8Bit());
            if (!name.isEmpty())
                return name;
        }
    }

    if (const qint64 pppd = pppdOf(interfaceName, root)) {
        if (const QByteArray name = nameFromArguments(commandLine(pppd, root)); !name.isEmpty())
            return name;
    }
    return withoutControlCharacters(interfaceName);
}

} // namespace platform::links
