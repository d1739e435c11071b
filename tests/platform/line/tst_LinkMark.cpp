// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a link a run marked is still the same link, unbroken, when a later run looks at it.
#include "platform/line/LinkMark.h"

#include <QtTest>

using platform::links::LinkMark;

Q_DECLARE_METATYPE(LinkMark)

class tst_LinkMark : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameLink_data() {
        QTest::addColumn<LinkMark>("now");
        QTest::addColumn<bool>("same");
        const LinkMark earlier{QStringLiteral("veth0"), "boot-1", 7, 2, 5000, 700, QStringLiteral("/AC/3")};
        const auto changed = [&earlier](auto change) {
            LinkMark mark = earlier;
            change(mark);
            return mark;
        };
        QTest::newRow("unchanged, more carried") << changed([](LinkMark& m) {
            m.received = 9000;
            m.sent = 800;
        }) << true;
        QTest::newRow("another boot") << changed([](LinkMark& m) { m.bootId = "boot-2"; }) << false;
        QTest::newRow("another name") << changed([](LinkMark& m) { m.name = QStringLiteral("veth1"); }) << false;
        QTest::newRow("made again: a new index") << changed([](LinkMark& m) { m.index = 8; }) << false;
        QTest::newRow("its carrier went and came") << changed([](LinkMark& m) { m.carrierChanges = 4; }) << false;
        QTest::newRow("counters went back") << changed([](LinkMark& m) { m.received = 10; }) << false;
        // The manager keeps the link up between its connections: a new activation is a new one.
        QTest::newRow("activated again by the manager")
            << changed([](LinkMark& m) { m.activation = QStringLiteral("/AC/4"); }) << false;
        QTest::newRow("the manager does not tell now: the kernel's word")
            << changed([](LinkMark& m) { m.activation.clear(); }) << true;
    }
    void sameLink() {
        QFETCH(LinkMark, now);
        QFETCH(bool, same);
        const LinkMark earlier{QStringLiteral("veth0"), "boot-1", 7, 2, 5000, 700, QStringLiteral("/AC/3")};
        QCOMPARE(platform::links::sameLink(earlier, now), same);
    }

    // A mark of a run that did not know the manager's word (or of an earlier version) goes by
    // the kernel's alone.
    void anEarlierMarkWithoutActivationGoesByTheKernel() {
        const LinkMark earlier{QStringLiteral("ppp0"), "boot-1", 7, 2, 5000, 700, {}};
        LinkMark now = earlier;
        now.activation = QStringLiteral("/AC/9");
        QVERIFY(platform::links::sameLink(earlier, now));
        now.carrierChanges = 3;
        QVERIFY(!platform::links::sameLink(earlier, now));
    }
};

QTEST_GUILESS_MAIN(tst_LinkMark)
#include "tst_LinkMark.moc"
