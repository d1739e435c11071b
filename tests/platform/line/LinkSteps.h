// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Link changes written as words, for the tables of the link tracker and the link feed:
// "new 3 ppp0 connected", "del 3"; the calls they give are written back as "a ppp0 connected".

#include "platform/line/LinkTracker.h"
#include "platform/line/Tapi.h"

#include <QtTest>

#include <map>

using platform::netlink::LinkMessage;
using namespace platform::tapi;

inline QString stateName(std::uint32_t state) {
    switch (state) {
    case LINECALLSTATE_IDLE:
        return QStringLiteral("idle");
    case LINECALLSTATE_PROCEEDING:
        return QStringLiteral("proceeding");
    case LINECALLSTATE_CONNECTED:
        return QStringLiteral("connected");
    default:
        return QString::number(state, 16);
    }
}

inline std::uint32_t flagsNamed(const QString& word) {
    using namespace platform::netlink;
    static const std::map<QString, std::uint32_t> flags{
        {QStringLiteral("down"), 0},
        {QStringLiteral("down-multicast"), 0x1000},
        {QStringLiteral("up"), FlagUp},
        {QStringLiteral("up-running"), FlagUp | FlagRunning},
        {QStringLiteral("up-carrier"), FlagUp | FlagLowerUp},
        {QStringLiteral("connected"), ConnectedFlags},
    };
    const auto it = flags.find(word);
    if (it == flags.end())
        qFatal("unknown flags %s", qPrintable(word));
    return it->second;
}

// "new 3 ppp0 connected", "del 3": a link change; "listed …" is one that a dump lists, and a
// trailing "interrupted" marks a dump message as sent while the links changed. A word
// "64:1000/200" gives the message the 64-bit counters of 1000 bytes received and 200 sent,
// "32:…" the 32-bit ones alone (packets are a tenth of the bytes).
inline LinkMessage linkMessage(const QStringList& words, std::uint32_t sequence = 0) {
    LinkMessage message;
    message.type = words[0] == "del" ? LinkMessage::Type::DelLink : LinkMessage::Type::NewLink;
    message.sequence = sequence;
    message.ifindex = words[1].toInt();
    if (words.size() > 2 && words[2] != "-")
        message.name = words[2].toLatin1();
    message.flags = words.size() > 3 ? flagsNamed(words[3]) : 0;
    message.dumpInterrupted = words.endsWith(QStringLiteral("interrupted"));
    for (const QString& word : words) {
        if (!word.startsWith(QLatin1String("64:")) && !word.startsWith(QLatin1String("32:")))
            continue;
        const QStringList bytes = word.mid(3).split(QLatin1Char('/'));
        platform::netlink::LinkCounters counters;
        counters.wide = word.startsWith(QLatin1String("64:"));
        counters.rxBytes = bytes.value(0).toULongLong();
        counters.txBytes = bytes.value(1).toULongLong();
        if (!counters.wide) {
            counters.rxBytes = std::uint32_t(counters.rxBytes);
            counters.txBytes = std::uint32_t(counters.txBytes);
        }
        counters.rxPackets = counters.rxBytes / 10;
        counters.txPackets = counters.txBytes / 10;
        message.counters = counters;
    }
    return message;
}

// "manager veth0=connected ppp0=proceeding": what the network manager says now, whole;
// "setting …" the same after a change of the settings file; "gone": the manager left the bus.
inline bool isManagerStep(const QStringList& words) {
    return words[0] == "manager" || words[0] == "setting" || words[0] == "gone";
}
inline LinkTracker::Events managerStep(LinkTracker& tracker, const QStringList& words) {
    LinkTracker::ManagedLinks links;
    for (const QString& word : words.mid(1)) {
        const QStringList parts = word.split(QLatin1Char('='));
        links[parts[0].toLatin1()] =
            parts.value(1) == "connected" ? LinkTracker::Managed::Connected : LinkTracker::Managed::Proceeding;
    }
    const LinkTracker::Change change = words[0] == "gone"      ? LinkTracker::Change::ManagerGone
                                       : words[0] == "setting" ? LinkTracker::Change::SettingChanged
                                                               : LinkTracker::Change::ManagerSaid;
    return tracker.setManaged(std::move(links), change);
}

// Names the calls a, b, c … as they appear and writes their events as "a ppp0 connected".
struct CallLog {
    std::map<std::uint32_t, QChar> letters;
    QStringList seen;

    void add(const LinkTracker::Events& events) {
        for (const LinkTracker::CallEvent& event : events) {
            QVERIFY(event.call != 0);
            const bool known = letters.count(event.call) != 0;
            QCOMPARE(event.newCall, !known);
            if (!known)
                letters[event.call] = QChar(char('a' + letters.size()));
            seen << QStringLiteral("%1 %2 %3")
                        .arg(letters[event.call])
                        .arg(QString::fromLatin1(event.interfaceName), stateName(event.state));
        }
    }
};
