// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/usage/Volume.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

using namespace usage;

// Checks the wording of byte counts, alone through sizeText and in pairs through volumeText. The
// main function sets a German locale before Qt starts, and the first test proves that it took
// hold; only then do the decimal points expected below show that the texts ignore the locale.
class tst_Volume : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every test here runs under a German locale, whose decimal point is a comma.
    void theLocaleIsGerman() { QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(",")); }

    void sizesInDecimalUnits_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << quint64(0) << "0 bytes";
        QTest::newRow("one byte") << quint64(1) << "1 byte";
        QTest::newRow("below a kilobyte") << quint64(999) << "999 bytes";
        QTest::newRow("a kilobyte") << quint64(1000) << "1.00 kB";
        QTest::newRow("three figures") << quint64(1234) << "1.23 kB";
        // 86.349 MB is cut to three figures, hence one decimal here, two below ten and none from a
        // hundred on.
        QTest::newRow("tens") << quint64(86'349'000) << "86.3 MB";
        QTest::newRow("hundreds") << quint64(512'400'000'000) << "512 GB";
        // 999.6 kB would round to 1000 kB, so the unit has to follow the rounded figure.
        QTest::newRow("rounded up into the next unit") << quint64(999'600) << "1.00 MB";
        QTest::newRow("gigabytes") << quint64(1'240'000'000) << "1.24 GB";
        // The top of quint64, about 18.45 EB: the units must reach that far.
        QTest::newRow("the largest count") << quint64(18'446'744'073'709'551'615u) << "18.4 EB";
    }
    void sizesInDecimalUnits() {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(sizeText(bytes), text);
    }

    void aVolumeNamesBothDirections() {
        QCOMPARE(volumeText({1'240'000'000, 86'300'000}), QStringLiteral("Received 1.24 GB, sent 86.3 MB"));
        Volume sum{1, 2};
        sum += {10, 20};
        QCOMPARE(sum, (Volume{11, 22}));
    }
};

int main(int argc, char** argv) {
    // Before anything reads the system's locale: the sizes are English in any locale.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCoreApplication app(argc, argv);
    tst_Volume test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Volume.moc"
