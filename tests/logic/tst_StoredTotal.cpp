// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/StoredTotal.h"
#include "platform/storage/Registry.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QTest>

using connection::StoredTotal;

namespace {

void writeHive(const TestEnv& env, const QByteArray& total) {
    QDir().mkpath(env.settingsDir());
    TestEnv::write(env.settingsDir() + QStringLiteral("/registry.txt"),
                   "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Total\"=" + total + "\n");
}

QByteArray hive(const TestEnv& env) {
    return TestEnv::read(env.settingsDir() + QStringLiteral("/registry.txt"));
}

} // namespace

class TestStoredTotal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unreadableTotalCountsAsZeroAndIsKeptBesideTheNewOne_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("unread");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QByteArray>("kept");
        const QString notANumber =
            QStringLiteral("It is not a whole number of seconds from -2147483648 to 2147483647.");
        QTest::newRow("a number value") << QByteArray("dword:00000064") << "dword:00000064"
                                        << "It is not a text value."
                                        << QByteArray("\"TotalUnread\"=\"dword:00000064\"");
        QTest::newRow("blanks around it")
            << QByteArray("\" 42 \"") << " 42 " << notANumber << QByteArray("\"TotalUnread\"=\" 42 \"");
        QTest::newRow("an exponent") << QByteArray("\"1e3\"") << "1e3" << notANumber
                                     << QByteArray("\"TotalUnread\"=\"1e3\"");
        QTest::newRow("too large") << QByteArray("\"99999999999999999999\"") << "99999999999999999999" << notANumber
                                   << QByteArray("\"TotalUnread\"=\"99999999999999999999\"");
    }
    void unreadableTotalCountsAsZeroAndIsKeptBesideTheNewOne() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, unread);
        QFETCH(QString, why);
        QFETCH(QByteArray, kept);
        TestEnv env;
        writeHive(env, stored);
        const StoredTotal total = connection::loadStoredTotal();
        QCOMPARE(total.seconds, 0);
        QCOMPARE(total.unreadText, unread);
        QCOMPARE(total.why, why);
        QCOMPARE(connection::unreadTotalNotice(total),
                 QStringLiteral("konnarit: \"Total\" of \"Tavq001\\Identification\" in \"%1/registry.txt\" cannot be "
                                "read: \"%2\". %3 It counts as 0, and the next save keeps it as \"TotalUnread\".")
                     .arg(env.settingsDir(), unread, why));

        connection::saveStoredTotal(5);
        QVERIFY2(hive(env).contains(kept + "\n\"Total\"=\"5\"") || hive(env).contains("\"Total\"=\"5\"\n" + kept),
                 hive(env).constData());
        const StoredTotal again = connection::loadStoredTotal();
        QCOMPARE(again.seconds, 5);
        QCOMPARE(again.unreadText, QString());
        // A later save leaves what was kept as it is.
        connection::saveStoredTotal(6);
        QVERIFY2(hive(env).contains(kept), hive(env).constData());
    }

    void readableTotalKeepsNothingBeside_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("seconds");
        QTest::newRow("decimal") << QByteArray("\"3723\"") << 3723;
        QTest::newRow("hexadecimal") << QByteArray("\"0x1FE\"") << 510;
        QTest::newRow("leading blanks") << QByteArray("\"  42\"") << 42;
    }
    void readableTotalKeepsNothingBeside() {
        QFETCH(QByteArray, stored);
        QFETCH(int, seconds);
        TestEnv env;
        writeHive(env, stored);
        const StoredTotal total = connection::loadStoredTotal();
        QCOMPARE(total.seconds, seconds);
        QVERIFY(total.unreadText.isEmpty());
        connection::saveStoredTotal(seconds + 1);
        QVERIFY(!hive(env).contains("TotalUnread"));
    }

    void missingTotalIsZeroAndCreatesTheKeyOnly() {
        TestEnv env;
        const StoredTotal total = connection::loadStoredTotal();
        QCOMPARE(total.seconds, 0);
        QVERIFY(total.unreadText.isEmpty());
        QVERIFY(hive(env).contains("[HKEY_CURRENT_USER\\Tavq001]"));
        QVERIFY(!hive(env).contains("Identification"));
    }
};

QTEST_GUILESS_MAIN(TestStoredTotal)
#include "tst_StoredTotal.moc"
