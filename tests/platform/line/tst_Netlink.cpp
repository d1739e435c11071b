// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/Netlink.h"

#include <QtTest>

#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

using namespace platform::netlink;
using namespace Qt::StringLiterals;

namespace {

// Copies the value's memory as it stands, in the host's byte order, which is also netlink's for
// these headers. It suits plain structs and integers only: a type holding pointers would give
// their addresses.
template <typename T> QByteArray bytesOf(const T& value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Netlink starts each message and attribute on a multiple of four bytes. The zeros are added after
// the length was written into the header, so the length does not count them: 9 bytes become 12,
// and the header still says 9.
QByteArray padded(QByteArray data) {
    while (data.size() % 4)
        data.append('\0');
    return data;
}

// The length covers the 4-byte header and the payload: "ppp0" with its null gives 4 + 5 = 9.
// lengthChange falsifies that number alone and leaves the bytes as they are, which is how the rows
// make attributes that claim too much or too little.
QByteArray attribute(std::uint16_t type, const QByteArray& payload, int lengthChange = 0) {
    const rtattr header{std::uint16_t(sizeof(rtattr) + payload.size() + lengthChange), type};
    return padded(bytesOf(header) + payload);
}

// The null is added by hand, since the size of a QByteArray does not count its own terminator and
// the payload would end without one.
QByteArray nameAttribute(const QByteArray& name) {
    return attribute(IFLA_IFNAME, name + '\0');
}

// Built like attribute(), with a 16-byte header. The sum is made in int so that a negative
// lengthChange can bring the length below the header's own size.
QByteArray message(std::uint16_t type, const QByteArray& payload, std::uint32_t sequence = 0, int lengthChange = 0) {
    nlmsghdr header{};
    header.nlmsg_len = std::uint32_t(int(sizeof header) + payload.size() + lengthChange);
    header.nlmsg_type = type;
    header.nlmsg_seq = sequence;
    return padded(bytesOf(header) + payload);
}

// The fields not set here stay zero, the link's type among them; theLinkTypeIsRead() therefore
// fills its own struct.
QByteArray linkInfo(int index, std::uint32_t flags) {
    ifinfomsg info{};
    info.ifi_index = index;
    info.ifi_flags = flags;
    return bytesOf(info);
}

// The attributes are joined as they come, so each must already be padded, as attribute() leaves
// it. The link header before them is 16 bytes and keeps them aligned.
QByteArray link(std::uint16_t type, int index, std::uint32_t flags, const QByteArray& attributes) {
    return message(type, linkInfo(index, flags) + attributes);
}

// The kernel sends errno negated, so a busy device is -16, and 0 is an acknowledgement.
QByteArray errorMessage(int error) {
    nlmsgerr payload{};
    payload.error = error;
    return message(NLMSG_ERROR, bytesOf(payload), 7);
}

// The kernel's records of counters: packets received and sent, bytes received and sent, then
// more that are not read; `fields` of them.
template <typename Counter>
QByteArray counterRecord(std::uint64_t rxPackets, std::uint64_t txPackets, std::uint64_t rxBytes, std::uint64_t txBytes,
                         int fields) {
    // The width of each field comes from Counter. Fewer than four fields cut into the values that
    // are read: with three, the bytes sent are missing. Fields after the fourth are zeros.
    QByteArray record;
    const std::uint64_t values[] = {rxPackets, txPackets, rxBytes, txBytes};
    for (int i = 0; i < fields; ++i)
        record += bytesOf(Counter(i < 4 ? values[i] : 0));
    return record;
}
// The packet counts 10 and 20 differ from the 1 and 2 of stats32(), so the text of a result shows
// which of the two records was read.
QByteArray stats64(std::uint64_t rxBytes, std::uint64_t txBytes, int fields = 24) {
    return attribute(IFLA_STATS64, counterRecord<std::uint64_t>(10, 20, rxBytes, txBytes, fields));
}
QByteArray stats32(std::uint32_t rxBytes, std::uint32_t txBytes, int fields = 23) {
    return attribute(IFLA_STATS, counterRecord<std::uint32_t>(1, 2, rxBytes, txBytes, fields));
}

// Writes one part for each message of whatever type, so a "done" appears as "none" too. The
// rejected count comes last, wherever in the datagram the bad message was.
QString describeCounters(const ParseResult& result) {
    QStringList parts;
    for (const LinkMessage& m : result.messages) {
        if (!m.counters)
            parts << QStringLiteral("none");
        else
            parts << QStringLiteral("%1 %2 packets %3 %4 bytes %5")
                         .arg(m.counters->rxPackets)
                         .arg(m.counters->txPackets)
                         .arg(m.counters->rxBytes)
                         .arg(m.counters->txBytes)
                         .arg(m.counters->wide ? "64" : "32");
    }
    if (result.rejected)
        parts << QStringLiteral("rejected %1").arg(result.rejected);
    return parts.join(QStringLiteral(", "));
}

// 44 bytes long: 16 of message header, 16 of link header and 12 of padded name. Its flags print as
// 0x10041, and several rows cut it at sizes that rest on this length.
const QByteArray ppp0 = link(RTM_NEWLINK, 3, ConnectedFlags, nameAttribute("ppp0"));
const QByteArray done = message(NLMSG_DONE, bytesOf(0), 7);

// Parses from a heap block of exactly the datagram's size, so the sanitizer sees any read past it.
ParseResult parseExact(const QByteArray& datagram) {
    // At least one byte is allocated, so an empty datagram still has a real block to point at,
    // while the view passed on keeps the size 0.
    const auto block = std::make_unique<char[]>(std::size_t(std::max<qsizetype>(datagram.size(), 1)));
    std::memcpy(block.get(), datagram.constData(), std::size_t(datagram.size()));
    // The block is freed on return, before the caller reads the result, so a ParseResult must hold
    // its own copy of names and counters and not point into the datagram.
    return parseMessages(QByteArrayView(block.get(), datagram.size()));
}

// Turns a result into one line the rows can spell out: "new 3 ppp0 0x11041 oper 6". A missing name
// is "-", and a negative operational state means that none was given and leaves its part out.
QString describe(const ParseResult& result) {
    QStringList parts;
    for (const LinkMessage& m : result.messages) {
        switch (m.type) {
        case LinkMessage::Type::NewLink:
        case LinkMessage::Type::DelLink:
            parts << QStringLiteral("%1 %2 %3 0x%4%5")
                         .arg(m.type == LinkMessage::Type::NewLink ? "new" : "del")
                         .arg(m.ifindex)
                         .arg(m.name.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(m.name))
                         .arg(m.flags, 0, 16)
                         .arg(m.operState >= 0 ? QStringLiteral(" oper %1").arg(m.operState) : QString());
            break;
        case LinkMessage::Type::Done:
            parts << QStringLiteral("done");
            break;
        case LinkMessage::Type::Error:
            parts << QStringLiteral("error %1").arg(m.error);
            break;
        }
    }
    // The count stands at the end whatever the order was: a bad link followed by a good end of
    // dump reads "done, rejected 1".
    if (result.rejected)
        parts << QStringLiteral("rejected %1").arg(result.rejected);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The helpers above build datagrams byte by byte, true or falsified; parseExact() runs them
// through the parser, and describe() or describeCounters() makes the result comparable as text.
// The tests of requests go the other way and take apart the bytes meant for the kernel.
class tst_Netlink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // pppd's units are told from a tunnel's or a modem's by the kernel's type of the link.
    void theLinkTypeIsRead_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("pppd's unit") << int(ARPHRD_PPP);
        QTest::newRow("a tunnel") << int(ARPHRD_NONE);
        QTest::newRow("a modem's raw IP link") << int(ARPHRD_RAWIP);
    }

    void theLinkTypeIsRead() {
        QFETCH(int, type);
        ifinfomsg info{};
        info.ifi_index = 3;
        info.ifi_type = std::uint16_t(type);
        info.ifi_flags = ConnectedFlags;
        const ParseResult result = parseExact(message(RTM_NEWLINK, bytesOf(info) + nameAttribute("ppp0")));
        QCOMPARE(result.messages.size(), std::size_t(1));
        QCOMPARE(int(result.messages.front().linkType), type);
        // Holds both ways: the constant has to match for PPP and must not match for the two other
        // types.
        QCOMPARE(type == int(ARPHRD_PPP), result.messages.front().linkType == LinkTypePpp);
    }

    void parsesDatagrams_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("expected");

        // 0x11041 is the connected flags 0x10041 with 0x1000 added, so flags beyond the three
        // known ones must come through unchanged. The MTU attribute between the two others has to
        // be passed over.
        QTest::newRow("a new link with its name and operational state")
            << link(RTM_NEWLINK, 3, 0x11041,
                    nameAttribute("ppp0") + attribute(IFLA_MTU, bytesOf(1500)) + attribute(IFLA_OPERSTATE, "\x06"))
            << "new 3 ppp0 0x11041 oper 6";
        QTest::newRow("a deleted link") << link(RTM_DELLINK, 9, 0, nameAttribute("wwan0")) << "del 9 wwan0 0x0";
        QTest::newRow("a link without a name attribute") << link(RTM_NEWLINK, 4, 1, {}) << "new 4 - 0x1";
        QTest::newRow("the end of a dump") << done << "done";
        QTest::newRow("an error carries its errno") << errorMessage(-16) << "error -16";
        QTest::newRow("an acknowledgement is an error of 0") << errorMessage(0) << "error 0";
        QTest::newRow("several messages in one datagram")
            << ppp0 + link(RTM_NEWLINK, 4, 0, nameAttribute("tun5")) + done
            << "new 3 ppp0 0x10041, new 4 tun5 0x0, done";
        // Skipped is not rejected: an address message and a no-op leave no trace in the count.
        QTest::newRow("messages of other types are skipped")
            << message(RTM_NEWADDR, QByteArray(8, '\0')) + message(NLMSG_NOOP, {}) + ppp0 << "new 3 ppp0 0x10041";
        QTest::newRow("the name ends at its null")
            << link(RTM_NEWLINK, 3, 0, attribute(IFLA_IFNAME, "ppp0\0xy"_ba)) << "new 3 ppp0 0x0";
        // Fifteen characters and the null fill the kernel's 16 bytes for a name. One character
        // more is rejected, as a later row shows.
        QTest::newRow("a name of fifteen bytes")
            << link(RTM_NEWLINK, 3, 0, nameAttribute("abcdefghijklmno")) << "new 3 abcdefghijklmno 0x0";
        // left(5) keeps the 4-byte header and the single byte of state without its three zeros.
        // The message's length ends right there, so stepping to the next aligned place would go
        // past its end.
        QTest::newRow("the last attribute without its padding")
            << message(RTM_NEWLINK, linkInfo(3, 0) + nameAttribute("ppp0") + attribute(IFLA_OPERSTATE, "\x02").left(5))
            << "new 3 ppp0 0x0 oper 2";
        QTest::newRow("the last message without its padding") << ppp0 + done.left(20) << "new 3 ppp0 0x10041, done";

        QTest::newRow("an empty datagram") << QByteArray() << "";
        QTest::newRow("a datagram shorter than a header") << ppp0.left(10) << "rejected 1";
        // The header claims 44 bytes and 40 are there.
        QTest::newRow("a length past the end of the datagram") << ppp0.left(ppp0.size() - 4) << "rejected 1";
        // The length becomes 16 + 16 - 17 = 15, one less than a header. With no usable length the
        // start of the next message is unknown, so the good ppp0 behind it is not reported.
        QTest::newRow("a length shorter than a header ends the parse")
            << message(RTM_NEWLINK, linkInfo(3, 0), 0, -int(linkInfo(3, 0).size()) - 1) + ppp0 << "rejected 1";
        QTest::newRow("a good message after a truncated one")
            << ppp0 + ppp0.left(20) << "new 3 ppp0 0x10041, rejected 1";
        // The link header needs 16 bytes and gets 8. The message's own length is right, so the
        // parser can step over it and still reads the end of the dump.
        QTest::newRow("a link message too short for its link header")
            << message(RTM_NEWLINK, QByteArray(8, '\0')) + done << "done, rejected 1";
        QTest::newRow("an index of 0") << link(RTM_NEWLINK, 0, 0, nameAttribute("ppp0")) << "rejected 1";
        // The length is 4 + 4 - 6 = 2, below the attribute's own 4-byte header; a parser that
        // stepped by it could lose its place. The whole message is dropped, and the next one is
        // still read.
        QTest::newRow("an attribute shorter than its own header")
            << link(RTM_NEWLINK, 3, 0, attribute(IFLA_MTU, bytesOf(1500), -6)) + done << "done, rejected 1";
        // The attribute claims 4 + 5 + 8 = 17 bytes, but with its padding only 12 are left in the
        // message.
        QTest::newRow("an attribute longer than its message")
            << link(RTM_NEWLINK, 3, 0, attribute(IFLA_IFNAME, "ppp0\0"_ba, 8)) + done << "done, rejected 1";
        QTest::newRow("a name without a null")
            << link(RTM_NEWLINK, 3, 0, attribute(IFLA_IFNAME, "ppp0")) + done << "done, rejected 1";
        QTest::newRow("a name of sixteen bytes")
            << link(RTM_NEWLINK, 3, 0, nameAttribute("abcdefghijklmnop")) << "rejected 1";
        QTest::newRow("an empty name") << link(RTM_NEWLINK, 3, 0, nameAttribute("")) << "rejected 1";
        QTest::newRow("an empty operational state")
            << link(RTM_NEWLINK, 3, 0, nameAttribute("ppp0") + attribute(IFLA_OPERSTATE, {})) << "rejected 1";
        QTest::newRow("an error without its errno") << message(NLMSG_ERROR, "\x01\x02"_ba) << "rejected 1";
    }

    void parsesDatagrams() {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, expected);
        QCOMPARE(describe(parseExact(datagram)), expected);
    }

    void everyTruncationIsRejectedWithinTheBuffer() {
        const QByteArray tun5 = link(RTM_DELLINK, 4, 0, nameAttribute("tun5") + attribute(IFLA_OPERSTATE, "\x02"));
        const QByteArray datagram = ppp0 + tun5 + done;
        // Cuts at 0, 44 and 96 bytes fall between messages and leave nothing broken. Each of the
        // other 113 sizes below the full 116 cuts through a message and must count as rejected;
        // the loop stops short of the full size, so three messages can't appear.
        const QList<qsizetype> boundaries{0, ppp0.size(), ppp0.size() + tun5.size()};
        for (qsizetype size = 0; size < datagram.size(); ++size) {
            const ParseResult result = parseExact(datagram.left(size));
            QVERIFY2(result.messages.size() < 3, qPrintable(QStringLiteral("size %1").arg(size)));
            QCOMPARE(result.rejected > 0, !boundaries.contains(size));
        }
    }

    void readsTheCounters_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("expected");

        const QByteArray name = nameAttribute("ppp0");
        // More than 32 bits hold: a 32-bit counter would have wrapped to 5000000000 - 4294967296 =
        // 705032704, the value the rows with both records put in the narrow one.
        const std::uint64_t big = 5'000'000'000;
        QTest::newRow("a change without counters") << ppp0 << "none";
        QTest::newRow("the 64-bit record")
            << link(RTM_NEWLINK, 3, ConnectedFlags, name + stats64(big, 77)) << "10 20 packets 5000000000 77 bytes 64";
        // 4000000000 is above what a signed 32-bit number holds, so reading the counter as signed
        // would show.
        QTest::newRow("the 32-bit record alone")
            << link(RTM_NEWLINK, 3, ConnectedFlags, name + stats32(4'000'000'000u, 9))
            << "1 2 packets 4000000000 9 bytes 32";
        QTest::newRow("both, the 64-bit one first")
            << link(RTM_NEWLINK, 3, 0, name + stats64(big, 8) + stats32(705'032'704, 8))
            << "10 20 packets 5000000000 8 bytes 64";
        // The 64-bit record wins in either order, so the narrow one must not overwrite it nor keep
        // it out. This row also shows that a deleted link brings its last counters.
        QTest::newRow("both, the 32-bit one first")
            << link(RTM_DELLINK, 3, 0, name + stats32(705'032'704, 8) + stats64(big, 8))
            << "10 20 packets 5000000000 8 bytes 64";
        // Four fields are enough, as the bytes sent are the fourth; the parser must not ask for
        // the full size of today's struct.
        QTest::newRow("a shorter record of an older kernel")
            << link(RTM_NEWLINK, 3, 0, name + stats64(5, 6, 4)) << "10 20 packets 5 6 bytes 64";
        // Three fields end before the bytes sent, and the whole link message is rejected. The
        // "none" belongs to the end of the dump after it, which has no counters.
        QTest::newRow("a 64-bit record too short for its bytes")
            << link(RTM_NEWLINK, 3, 0, name + stats64(5, 6, 3)) + done << "none, rejected 1";
        QTest::newRow("a 32-bit record too short for its bytes")
            << link(RTM_NEWLINK, 3, 0, name + stats32(5, 6, 3)) + done << "none, rejected 1";
    }

    void readsTheCounters() {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, expected);
        QCOMPARE(describeCounters(parseExact(datagram)), expected);
    }

    void everyTruncatedRecordOfCountersIsRejected() {
        const QByteArray full = link(RTM_NEWLINK, 3, 0, nameAttribute("ppp0") + stats64(1, 2));
        // A cut right after the name, at 44 bytes, leaves a valid link without counters, so their
        // absence is accepted. Where counters are reported, the bytes received must be the 1 that
        // was put in and not something read from a cut record.
        for (qsizetype size = 0; size < full.size(); ++size) {
            QByteArray datagram = full.left(size);
            // Below 16 bytes there is no complete header to rewrite, and the cut datagram goes in
            // as it is.
            if (size >= qsizetype(sizeof(nlmsghdr))) {
                // Framed as if it were whole, so that the attribute itself is what is cut short.
                nlmsghdr header;
                std::memcpy(&header, datagram.constData(), sizeof header);
                header.nlmsg_len = std::uint32_t(size);
                datagram.replace(0, sizeof header, bytesOf(header));
            }
            const ParseResult result = parseExact(datagram);
            for (const LinkMessage& m : result.messages)
                QVERIFY2(!m.counters || m.counters->rxBytes == 1, qPrintable(QStringLiteral("size %1").arg(size)));
        }
    }

    void linkRequestAsksForOneLinkWithItsCounters() {
        const QByteArray request = linkRequest(9, 42);
        char bytes[sizeof(nlmsghdr) + sizeof(ifinfomsg)] = {};
        // Just the two headers, 32 bytes, and so no attribute that filters the statistics out,
        // unlike linkDumpRequest().
        QCOMPARE(request.size(), qsizetype(sizeof bytes));
        std::memcpy(bytes, request.constData(), std::min(sizeof bytes, std::size_t(request.size())));
        nlmsghdr header;
        ifinfomsg info;
        std::memcpy(&header, bytes, sizeof header);
        std::memcpy(&info, bytes + sizeof header, sizeof info);
        QCOMPARE(header.nlmsg_len, std::uint32_t(request.size()));
        QCOMPARE(header.nlmsg_type, std::uint16_t(RTM_GETLINK));
        // Without the dump flag the kernel answers for the one link whose index stands in the link
        // header.
        QCOMPARE(header.nlmsg_flags, std::uint16_t(NLM_F_REQUEST));
        QCOMPARE(header.nlmsg_seq, 9u);
        QCOMPARE(info.ifi_index, 42);
    }

    // Changes the header of a good message in place. The new header has the same size as the old
    // one, so the link header and name behind it stay where they were.
    void senderAndSequenceAreKept() {
        QByteArray datagram = ppp0;
        nlmsghdr header;
        std::memcpy(&header, datagram.constData(), sizeof header);
        header.nlmsg_seq = 42;
        header.nlmsg_pid = 1234;
        header.nlmsg_flags = NLM_F_MULTI | NLM_F_DUMP_INTR;
        datagram.replace(0, sizeof header, bytesOf(header));
        const ParseResult result = parseExact(datagram);
        QCOMPARE(result.messages.size(), std::size_t(1));
        QCOMPARE(result.messages[0].sequence, 42u);
        QCOMPARE(result.messages[0].portId, 1234u);
        QVERIFY(result.messages[0].dumpInterrupted);
    }

    void dumpRequestAsksForAllLinksWithoutStatistics() {
        const QByteArray request = linkDumpRequest(7);
        nlmsghdr header;
        ifinfomsg info;
        rtattr mask;
        std::uint32_t maskValue;
        // 16 + 16 + 4 + 4 = 40 bytes: the two headers and one attribute with a 32-bit mask, with
        // no padding needed between them.
        QCOMPARE(request.size(), qsizetype(sizeof header + sizeof info + sizeof mask + sizeof maskValue));
        // Through a buffer of our own: the compiler cannot see that the size was checked.
        char bytes[sizeof header + sizeof info + sizeof mask + sizeof maskValue] = {};
        std::memcpy(bytes, request.constData(), std::min(sizeof bytes, std::size_t(request.size())));
        std::memcpy(&header, bytes, sizeof header);
        std::memcpy(&info, bytes + sizeof header, sizeof info);
        std::memcpy(&mask, bytes + sizeof header + sizeof info, sizeof mask);
        std::memcpy(&maskValue, bytes + sizeof header + sizeof info + sizeof mask, sizeof maskValue);
        QCOMPARE(header.nlmsg_len, std::uint32_t(request.size()));
        QCOMPARE(header.nlmsg_type, std::uint16_t(RTM_GETLINK));
        QCOMPARE(header.nlmsg_flags, std::uint16_t(NLM_F_REQUEST | NLM_F_DUMP));
        QCOMPARE(header.nlmsg_seq, 7u);
        // An unspecified family and an index of 0 single out no link, which together with the dump
        // flag above asks for them all.
        QCOMPARE(info.ifi_family, std::uint8_t(AF_UNSPEC));
        QCOMPARE(info.ifi_index, 0);
        QCOMPARE(mask.rta_type, std::uint16_t(IFLA_EXT_MASK));
        // This bit in the mask tells the kernel to leave the statistics out of its answers;
        // linkRequest() gets them for a single link.
        QCOMPARE(maskValue, std::uint32_t(RTEXT_FILTER_SKIP_STATS));
    }

    void connectedNeedsUpRunningAndCarrier_data() {
        QTest::addColumn<std::uint32_t>("flags");
        QTest::addColumn<bool>("connected");
        QTest::newRow("up, running, carrier") << (FlagUp | FlagRunning | FlagLowerUp) << true;
        // Other flags must not matter: the three bits have to be set, but the value need not equal
        // ConnectedFlags.
        QTest::newRow("with other flags too") << (ConnectedFlags | 0x10 | 0x1000) << true;
        QTest::newRow("no carrier") << (FlagUp | FlagRunning) << false;
        QTest::newRow("not running") << (FlagUp | FlagLowerUp) << false;
        QTest::newRow("down") << (FlagRunning | FlagLowerUp) << false;
    }

    void connectedNeedsUpRunningAndCarrier() {
        QFETCH(std::uint32_t, flags);
        QFETCH(bool, connected);
        QCOMPARE(isConnected(flags), connected);
    }
};

// Runs the tests under a QCoreApplication, with no display needed. The moc file is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Netlink)
#include "tst_Netlink.moc"
