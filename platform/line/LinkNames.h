// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the system tells about the program behind a point-to-point link: pppd's pid files in
// /run and its process in /proc. Every lookup takes the root the two directories are found
// under (empty for the machine's own), so tests point it at a fixture tree.

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::links {

// The text as UTF-8 without control characters (C0, DEL, C1), without the Unicode line and
// paragraph separators and without format characters (the bidirectional controls, the
// zero-width characters, U+FEFF), so a name can never break a line of text nor pass for
// another. Invalid UTF-8 becomes U+FFFD.
QByteArray withoutControlCharacters(const QByteArray& text);

// The system's files read from their bytes, with no file system.
struct PidFile {
    qint64 pid = 0;           // 0 when the first line holds none
    QByteArray interfaceName; // the second line: pppd's link name file names the interface there
};
PidFile parsePidFile(const QByteArray& content);
QByteArray parseComm(const QByteArray& content);               // /proc/PID/comm
QList<QByteArray> parseCommandLine(const QByteArray& content); // /proc/PID/cmdline
qint64 parseParentPid(const QByteArray& stat);                 // /proc/PID/stat; 0 when unreadable
// The interface pppd's arguments assign it ("ifname NAME", "unit N"); empty when none does.
QByteArray interfaceFromArguments(const QList<QByteArray>& arguments);
// The connection's name pppd's arguments give ("linkname NAME", else "call NAME"); empty when none.
QByteArray nameFromArguments(const QList<QByteArray>& arguments);

// What the kernel says the link is: every pppd makes a unit of its PPP type (ARPHRD_PPP).
enum class LinkKind { Unknown, Ppp, Other };

// The pid of the pppd that runs the interface; 0 when none is known. Read from pppd's pid file
// /run/IFNAME.pid or its link name file /run/ppp-NAME.pid, else, unless the link is of another
// kind than pppd's, found among the pppd processes by their "ifname"/"unit" options, or, for a
// name pppd gives (ppp and a number), as the only pppd running that no pid file gives to another
// interface.
qint64 pppdOf(const QByteArray& interfaceName, const QString& root, LinkKind kind = LinkKind::Unknown);

// The program that started the link: the parent of its pppd. A pppd that was detached or
// started by the service manager (parent pid 1, or a parent named "systemd" or "init") gives
// "pppd". Empty when no pppd runs the link.
QByteArray applicationName(const QByteArray& interfaceName, const QString& root, LinkKind kind = LinkKind::Unknown);

// The connection's name: pppd's link name (its /run/ppp-NAME.pid file names the interface on its
// second line, or "linkname NAME" on its command line), else its peer ("call NAME"), else the
// interface name.
QByteArray entryName(const QByteArray& interfaceName, const QString& root, LinkKind kind = LinkKind::Unknown);

// Both names of a connected link from one lookup (pppd is looked for once).
struct LinkNames {
    QByteArray applicationName;
    QByteArray entryName;
};
LinkNames namesOf(const QByteArray& interfaceName, const QString& root, LinkKind kind = LinkKind::Unknown);

} // namespace platform::links
