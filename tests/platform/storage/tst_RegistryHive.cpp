// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/RegistryHive.h"

#include <QTest>

using namespace platform;

namespace {

const QString Root = QStringLiteral("HKEY_CURRENT_USER");
// Key paths are lists with one name per level and without the root, which the hive is given when
// it is parsed.
const QStringList Identification{QStringLiteral("Tavq001"), QStringLiteral("Identification")};

// Empty parts are dropped, so an empty text gives an empty list, which means the root key itself.
QStringList keyPath(const QString& text) {
    return text.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// True when every line of `original` is still in `changed`, in the same order.
bool keepsAllLines(const QByteArray& original, const QByteArray& changed) {
    const QList<QByteArray> wanted = original.split('\n');
    const QList<QByteArray> lines = changed.split('\n');
    qsizetype at = 0;
    for (const QByteArray& line : wanted) {
        while (at < lines.size() && lines.at(at) != line)
            ++at;
        if (at == lines.size())
            return false;
        // Steps past the matched line so that it can't count twice: two equal lines in the
        // original need two in the changed text.
        ++at;
    }
    return true;
}

} // namespace

// Tests RegistryHive purely in memory: text is parsed, perhaps changed with setValue or createKey,
// and then compared as text or looked up. The rule behind most cases is that the document belongs
// to its user. Lines the hive doesn't understand or doesn't own stay in place, and a change
// touches as little as possible.
class TestRegistryHive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsEveryLineItDoesNotChange_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("comments and blank lines")
            << QByteArray("; written by hand\n# another comment\n\n[HKEY_CURRENT_USER\\Tavq001]\n\n");
        QTest::newRow("CRLF line ends") << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\r\n\"Other\"=\"x\"\r\n");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[HKEY_CURRENT_USER\\Tavq001]\n\"Other\"=\"x\"\n");
        QTest::newRow("no line end at the end") << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"Other\"=dword:00000001");
        QTest::newRow("other roots") << QByteArray("[HKEY_LOCAL_MACHINE\\Tavq001\\Identification]\n\"Total\"=\"5\"\n");
        // An unclosed quote, plain words, a value of "-" and a byte list whose continuation never
        // comes. None gives a usable value, yet all must still be there after a new value is added
        // to the same key.
        QTest::newRow("lines it cannot read")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Broken=\"1\nnonsense\n\"Del\"=-\n"
                          "\"Half\"=hex:01,\\\n");
        QTest::newRow("byte list over two lines")
            << QByteArray("[HKEY_CURRENT_USER\\Keep]\n\"Blob\"=hex:01,02,\\\n  03,04\n");
        QTest::newRow("values in other keys")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"Old\"=\"1\"\n\n[HKEY_CURRENT_USER\\Software\\Else]\n"
                          "@=\"default\"\n\"Path\"=expand:\"%HOME%\\\\x\"\n");
    }
    void keepsEveryLineItDoesNotChange() {
        QFETCH(QByteArray, document);
        RegistryHive hive = RegistryHive::parse(document, Root);
        // Without a change the output must equal the input byte for byte, including line ends and
        // the byte order mark.
        QCOMPARE(hive.serialise(), document);

        hive.setValue(Identification, QStringLiteral("Total"), RegistryValue::fromString(QStringLiteral("3723")));
        const QByteArray changed = hive.serialise();
        // Line ends are made equal on both sides first, so this compares the content and order of
        // lines. A last line that gains a line end doesn't count as changed.
        QVERIFY2(keepsAllLines(QByteArray(document).replace("\r\n", "\n"), QByteArray(changed).replace("\r\n", "\n")),
                 changed.constData());
        const RegistryHive again = RegistryHive::parse(changed, Root);
        QCOMPARE(again.value(Identification, QStringLiteral("Total")),
                 RegistryValue::fromString(QStringLiteral("3723")));
        // Reading the changed text and writing it again must alter nothing, or a file would drift
        // a little with every save.
        QCOMPARE(again.serialise(), changed);
    }

    void readsByteListOverSeveralLines() {
        // The list runs over three lines, with spaces after the second backslash and a tab before
        // the last byte. It must be read as 01, 02, 03, 04, and the value after it must still be
        // found.
        const QByteArray document = "[HKEY_CURRENT_USER\\Tavq001\\Identification]\r\n\"Blob\"=hex:01,\\\r\n"
                                    "  02,03,\\  \r\n\t04\r\n\"V\"=\"1\"\r\n";
        const RegistryHive hive = RegistryHive::parse(document, Root);
        QCOMPARE(hive.value(Identification, QStringLiteral("blob")), RegistryValue::fromBinary("\x01\x02\x03\x04"));
        QCOMPARE(hive.value(Identification, QStringLiteral("V")), RegistryValue::fromString(QStringLiteral("1")));
        QCOMPARE(hive.serialise(), document);
    }

    void brokenContinuationTakesNoLineFromItsNeighbour() {
        // The backslash promises more bytes, but the next line is a value of its own. It has to be
        // read as that value and not be swallowed by the list.
        const QByteArray document =
            "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Blob\"=hex:01,\\\n\"V\"=\"3723\"\n";
        RegistryHive hive = RegistryHive::parse(document, Root);
        const auto value = hive.value(Identification, QStringLiteral("V"));
        QVERIFY(value);
        QCOMPARE(value->text(), QStringLiteral("3723"));
        QCOMPARE(hive.serialise(), document);
        // The old number must be gone, which shows that the line itself was replaced. A line
        // wrongly tied to the list above could have stayed, with a second "V" added.
        hive.setValue(Identification, QStringLiteral("V"), RegistryValue::fromString(QStringLiteral("4000")));
        QVERIFY(!hive.serialise().contains("3723"));
    }

    void placesNewKeysAndValues_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        // The new header goes in above "; next", so that the comment stays with the key it stands
        // over.
        QTest::newRow("subkey after its parent's values, before the next key")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"A\"=\"1\"\n\n; next\n[HKEY_CURRENT_USER\\Zed]\n")
            << "Tavq001\\Identification"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"A\"=\"1\"\n\n[HKEY_CURRENT_USER\\Tavq001\\Identification]\n"
                          "\"V\"=\"x\"\n\n; next\n[HKEY_CURRENT_USER\\Zed]\n");
        // The value goes directly below the last one, before the blank line, so the gap between
        // the two keys is kept.
        QTest::newRow("value at the end of its key")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"A\"=\"1\"\n\n[HKEY_CURRENT_USER\\Zed]\n")
            << "Tavq001\\Identification"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"A\"=\"1\"\n\"V\"=\"x\"\n\n"
                          "[HKEY_CURRENT_USER\\Zed]\n");
        QTest::newRow("key known only through its subkey goes above it")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification\\Deeper]\n") << "Tavq001\\Identification"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"V\"=\"x\"\n\n"
                          "[HKEY_CURRENT_USER\\Tavq001\\Identification\\Deeper]\n");
        // Two headers are added at the end, one for each missing level. The parent's stays empty,
        // since the value belongs to the deepest key.
        QTest::newRow("missing parents get headers too")
            << QByteArray("[HKEY_CURRENT_USER\\Zed]\n") << "Tavq001\\Identification"
            << QByteArray("[HKEY_CURRENT_USER\\Zed]\n\n[HKEY_CURRENT_USER\\Tavq001]\n\n"
                          "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"V\"=\"x\"\n");
        // The line end must be added first; otherwise the new value would run on from the old one
        // in the same line.
        QTest::newRow("last line without a line end")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"A\"=\"1\"") << "Tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"A\"=\"1\"\n\"V\"=\"x\"\n");
        QTest::newRow("names keep their first spelling")
            << QByteArray("[HKEY_CURRENT_USER\\TAVQ001]\n\"v\"=\"old\"\n") << "tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\TAVQ001]\n\"v\"=\"x\"\n");
        // The same header occurs twice. The earlier line stays at "1" and the later one becomes
        // "x", so the file's last word on the value is the new one.
        QTest::newRow("of two lines for a value the later is replaced")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"1\"\n[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"2\"\n")
            << "Tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"1\"\n[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"x\"\n");
        QTest::newRow("CRLF kept on a replaced line")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\r\n\"V\"=\"1\"\r\n") << "Tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\r\n\"V\"=\"x\"\r\n");
        // The second header lacks its closing bracket. The lines below it belong to no known key,
        // so their "V" is left alone and the new one is put above the broken header.
        QTest::newRow("a broken header ends the key above it")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n[HKEY_CURRENT_USER\\Zed\n\"V\"=\"1\"\n") << "Tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"x\"\n[HKEY_CURRENT_USER\\Zed\n\"V\"=\"1\"\n");
        // The mark has to remain the first bytes of the file, so a header inserted at the top goes
        // after it.
        QTest::newRow("byte order mark stays first")
            << QByteArray("\xEF\xBB\xBF[HKEY_CURRENT_USER\\Tavq001\\Deeper]\n") << "Tavq001"
            << QByteArray(
                   "\xEF\xBB\xBF[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"x\"\n\n[HKEY_CURRENT_USER\\Tavq001\\Deeper]\n");
        QTest::newRow("values of the root")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n") << ""
            << QByteArray("[HKEY_CURRENT_USER]\n\"V\"=\"x\"\n\n[HKEY_CURRENT_USER\\Tavq001]\n");
    }
    void placesNewKeysAndValues() {
        QFETCH(QByteArray, document);
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        RegistryHive hive = RegistryHive::parse(document, Root);
        hive.setValue(keyPath(key), QStringLiteral("V"), RegistryValue::fromString(QStringLiteral("x")));
        QCOMPARE(hive.serialise(), expected);
    }

    void findsKeys_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("found"); // "-": missing
        // The second header spells the root in lower case and must still count. The last one has
        // two backslashes in a row, so one of its names is empty.
        const QByteArray document("[HKEY_CURRENT_USER\\Tavq001]\n[hkey_current_user\\SOFTWARE\\Deep\\Er]\n"
                                  "[HKEY_LOCAL_MACHINE\\Machine]\n[HKEY_CURRENT_USER\\Bad\\\\Name]\n");
        QTest::newRow("root") << document << ""
                              << "";
        QTest::newRow("own header") << document << "Tavq001"
                                    << "Tavq001";
        QTest::newRow("other case") << document << "TAVQ001"
                                    << "Tavq001";
        // No header exists for this key; it is known from the longer path below it, and its
        // spelling is taken from there.
        QTest::newRow("parent of a header") << document << "software\\deep"
                                            << "SOFTWARE\\Deep";
        QTest::newRow("missing subkey") << document << "Tavq001\\Identification"
                                        << "-";
        QTest::newRow("other root") << document << "Machine"
                                    << "-";
        // The faulty header is ignored as a whole, so it doesn't even make its first part, "Bad",
        // exist.
        QTest::newRow("header with an empty name") << document << "Bad"
                                                   << "-";
        QTest::newRow("empty hive") << QByteArray() << "Tavq001"
                                    << "-";
    }
    void findsKeys() {
        QFETCH(QByteArray, document);
        QFETCH(QString, key);
        QFETCH(QString, found);
        const auto spelled = RegistryHive::parse(document, Root).findKey(keyPath(key));
        // A missing key and the root are different results: no value against an empty list. The
        // fallback "-" below turns an unexpected miss into a failed comparison, not a read from an
        // empty optional.
        if (found == QLatin1String("-"))
            QVERIFY(!spelled);
        else
            QCOMPARE(spelled.value_or(QStringList{QStringLiteral("-")}), keyPath(found));
    }

    void valuesOutsideOurKeysAreNotRead() {
        // Three places whose values must not be picked up: above the first header, under another
        // root, and under a header without its closing bracket.
        const RegistryHive hive =
            RegistryHive::parse("\"Total\"=\"1\"\n[HKEY_LOCAL_MACHINE\\Tavq001]\n\"Total\"=\"2\"\n"
                                "[HKEY_CURRENT_USER\\Tavq001\n\"Total\"=\"3\"\n",
                                Root);
        QVERIFY(!hive.value({}, QStringLiteral("Total")));
        QVERIFY(!hive.value({QStringLiteral("Tavq001")}, QStringLiteral("Total")));
    }

    void newHiveSaysWhatItIs() {
        // A document of nothing but white space counts as new, and the first key written to it
        // brings an opening comment along.
        RegistryHive hive = RegistryHive::parse(QByteArray(" \n"), Root);
        QVERIFY(hive.createKey({QStringLiteral("Tavq001")}));
        // The same key in another case already exists, so false is returned and no second header
        // is added.
        QVERIFY(!hive.createKey({QStringLiteral("tavq001")}));
        const QByteArray document = hive.serialise();
        QVERIFY(document.startsWith(';'));
        QVERIFY(document.endsWith("\n\n[HKEY_CURRENT_USER\\Tavq001]\n"));
        // Creating a key must not make its subkeys appear.
        QVERIFY(!RegistryHive::parse(document, Root).keyExists(Identification));
    }
};

// The hive needs no GUI either. The .moc include must follow the class here too, as Q_OBJECT is
// used in a .cpp file.
QTEST_GUILESS_MAIN(TestRegistryHive)
#include "tst_RegistryHive.moc"
