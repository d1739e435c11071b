// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinkNames.h"

#include "platform/storage/RegularFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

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

// A pid file of /run or /var/run, read.
struct RunFile {
    QString name;
    PidFile content;
};

// One lookup of a link's pppd and names: the pid files are listed and read once, and pppd is
// looked for once, whichever names are asked for.
class Lookup {
public:
    Lookup(const QByteArray& interfaceName, const QString& root, LinkKind kind)
        : m_interfaceName(interfaceName), m_root(root), m_kind(kind) {}

    const QByteArray& interfaceName() const { return m_interfaceName; }
    const QString& root() const { return m_root; }

    // The *.pid files of the run folders, each folder's in name order. Listed without a name
    // filter: a wildcard filter would compile a regular expression at every lookup.
    const std::vector<RunFile>& runFiles() {
        if (m_runFiles)
            return *m_runFiles;
        m_runFiles.emplace();
        for (const QString& dir : runDirs(m_root)) {
            QStringList names;
            QDirIterator it(dir, QDir::Files);
            while (it.hasNext()) {
                it.next();
                if (it.fileName().endsWith(QLatin1String(".pid")))
                    names.append(it.fileName());
            }
            names.sort();
            for (const QString& name : std::as_const(names))
                m_runFiles->push_back({name, parsePidFile(readFile(dir + QLatin1Char('/') + name))});
        }
        return *m_runFiles;
    }

    qint64 pppd() {
        if (!m_pppd)
            m_pppd = findPppd();
        return *m_pppd;
    }

private:
    qint64 findPppd();
    qint64 amongProcesses(const QSet<qint64>& others);

    QByteArray m_interfaceName;
    QString m_root;
    LinkKind m_kind;
    std::optional<std::vector<RunFile>> m_runFiles;
    std::optional<qint64> m_pppd;
};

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

namespace {

qint64 Lookup::findPppd() {
    if (m_interfaceName.isEmpty())
        return 0;
    const QString pidFile = QString::fromLocal8Bit(m_interfaceName) + QStringLiteral(".pid");
    const qint64 fromFile = parsePidFile(readRunFile(m_root, pidFile)).pid;
    // A pppd killed outright leaves its pid file behind.
    if (isPppd(fromFile, m_root))
        return fromFile;

    // The pids that pppd's pid files give to other interfaces: /run/IFNAME.pid, and
    // /run/ppp-LINKNAME.pid with the interface on its second line; or the one they give to this one.
    QSet<qint64> others;
    for (const RunFile& file : runFiles()) {
        const qint64 pid = file.content.pid;
        const QByteArray assigned = file.name.startsWith(QLatin1String("ppp-"))
                                        ? file.content.interfaceName
                                        : QFile::encodeName(file.name.chopped(4));
        if (pid == 0 || assigned.isEmpty())
            continue;
        if (assigned != m_interfaceName)
            others.insert(pid);
        else if (isPppd(pid, m_root))
            return pid;
    }
    // Every pppd makes a unit of the kernel's PPP type: the processes are looked through only for
    // such a link (or one whose type is not known), never for a tunnel's or a modem's.
    return m_kind == LinkKind::Other ? 0 : amongProcesses(others);
}

// The pppd among the running processes whose options assign it the interface, or, for a name
// pppd gives, the only one that no pid file gives to another interface.
qint64 Lookup::amongProcesses(const QSet<qint64>& others) {
    qint64 only = 0;
    int unassigned = 0;
    QDirIterator it(m_root + QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool ok = false;
        const qint64 pid = it.fileName().toLongLong(&ok);
        if (!ok || !isPppd(pid, m_root))
            continue;
        const QByteArray assigned = interfaceFromArguments(commandLine(pid, m_root));
        if (assigned == m_interfaceName)
            return pid;
        if (assigned.isEmpty() && !others.contains(pid)) {
            only = pid;
            ++unassigned;
        }
    }
    // Another program's link (a modem's wwan0) is never run by a pppd that was left unnamed.
    return unassigned == 1 && isPppdDefaultName(m_interfaceName) ? only : 0;
}

QByteArray applicationOf(Lookup& lookup) {
    const qint64 pppd = lookup.pppd();
    if (pppd == 0)
        return {};
    const qint64 parent = parentOf(pppd, lookup.root());
    const QByteArray name = parent > 1 ? withoutControlCharacters(commOf(parent, lookup.root())) : QByteArray();
    if (name.isEmpty() || name == "systemd" || name == "init")
        return QByteArrayLiteral("pppd");
    return name;
}

QByteArray entryOf(Lookup& lookup) {
    for (const RunFile& file : lookup.runFiles()) {
        if (!file.name.startsWith(QLatin1String("ppp-")) || file.content.interfaceName != lookup.interfaceName() ||
            !isPppd(file.content.pid, lookup.root()))
            continue;
        const QByteArray name = withoutControlCharacters(file.name.mid(4, file.name.size() - 8).toLocal8Bit());
        if (!name.isEmpty())
            return name;
    }
    if (const qint64 pppd = lookup.pppd()) {
        if (const QByteArray name = nameFromArguments(commandLine(pppd, lookup.root())); !name.isEmpty())
            return name;
    }
    return withoutControlCharacters(lookup.interfaceName());
}

} // namespace

qint64 pppdOf(const QByteArray& interfaceName, const QString& root, LinkKind kind) {
    Lookup lookup(interfaceName, root, kind);
    return lookup.pppd();
}

QByteArray applicationName(const QByteArray& interfaceName, const QString& root, LinkKind kind) {
    Lookup lookup(interfaceName, root, kind);
    return applicationOf(lookup);
}

QByteArray entryName(const QByteArray& interfaceName, const QString& root, LinkKind kind) {
    Lookup lookup(interfaceName, root, kind);
    return entryOf(lookup);
}

LinkNames namesOf(const QByteArray& interfaceName, const QString& root, LinkKind kind) {
    Lookup lookup(interfaceName, root, kind);
    LinkNames names;
    names.applicationName = applicationOf(lookup);
    names.entryName = entryOf(lookup);
    return names;
}

} // namespace platform::links
