// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/RegistryHive.h"

#include <QTest>

using namespace platform;

namespace {

const QString Root = QStringLiteral("HKEY_CURRENT_USER");
const QStringList Identification{QStringLiteral("Tavq001"), QStringLiteral("Identification")};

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
        ++at;
    }
    return true;
}

} // namespace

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
        QCOMPARE(hive.serialise(), document);

        hive.setValue(Identification, QStringLiteral("Total"), RegistryValue::fromString(QStringLiteral("3723")));
        const QByteArray changed = hive.serialise();
        QVERIFY2(keepsAllLines(QByteArray(document).replace("\r\n", "\n"), QByteArray(changed).replace("\r\n", "\n")),
                 changed.constData());
        const RegistryHive again = RegistryHive::parse(changed, Root);
        QCOMPARE(again.value(Identification, QStringLiteral("Total")),
                 RegistryValue::fromString(QStringLiteral("3723")));
        QCOMPARE(again.serialise(), changed);
    }

    void readsValueForms_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("type"); // -1: the line is not a value
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("string") << QByteArray("\"V\"=\"3723\"") << int(ValueType::String) << "3723" << QByteArray();
        QTest::newRow("blanks around =") << QByteArray("\"V\" = \"1\"  ") << int(ValueType::String) << "1"
                                         << QByteArray();
        QTest::newRow("escapes") << QByteArray("\"V\"=\"say \\\"hi\\\" \\\\ bye\"") << int(ValueType::String)
                                 << "say \"hi\" \\ bye" << QByteArray();
        QTest::newRow("lone backslash stands for itself")
            << QByteArray("\"V\"=\"C:\\temp\"") << int(ValueType::String) << "C:\\temp" << QByteArray();
        QTest::newRow("utf-8") << QByteArray("\"V\"=\"Zoë\"") << int(ValueType::String) << "Zoë" << QByteArray();
        QTest::newRow("expand string") << QByteArray("\"V\"=expand:\"%HOME%/x\"") << int(ValueType::ExpandString)
                                       << "%HOME%/x" << QByteArray();
        QTest::newRow("dword") << QByteArray("\"V\"=dword:0000000a") << int(ValueType::DWord) << ""
                               << QByteArray("\x0a\0\0\0", 4);
        QTest::newRow("short dword") << QByteArray("\"V\"=dword:FF") << int(ValueType::DWord) << ""
                                     << QByteArray("\xff\0\0\0", 4);
        QTest::newRow("binary") << QByteArray("\"V\"=hex:01,ff") << int(ValueType::Binary) << ""
                                << QByteArray("\x01\xff");
        QTest::newRow("empty binary") << QByteArray("\"V\"=hex:") << int(ValueType::Binary) << "" << QByteArray();
        QTest::newRow("typed bytes") << QByteArray("\"V\"=hex(7):41,00,00,00") << 7 << "" << QByteArray("A\0\0\0", 4);
        QTest::newRow("string as bytes with its NUL")
            << QByteArray("\"V\"=hex(1):33,00,37,00,00,00") << int(ValueType::String) << "37"
            << QByteArray("3\x00"
                          "7\x00\x00\x00",
                          6);
        QTest::newRow("NUL inside quotes") << QByteArray("\"V\"=\"37\0\"", 9) << int(ValueType::String) << "37"
                                           << QByteArray("3\x00"
                                                         "7\x00\x00\x00",
                                                         6);
        QTest::newRow("unterminated string") << QByteArray("\"V\"=\"37") << -1 << "" << QByteArray();
        QTest::newRow("text after the string") << QByteArray("\"V\"=\"37\" x") << -1 << "" << QByteArray();
        QTest::newRow("dword of nine digits") << QByteArray("\"V\"=dword:000000001") << -1 << "" << QByteArray();
        QTest::newRow("dword not hex") << QByteArray("\"V\"=dword:12g") << -1 << "" << QByteArray();
        QTest::newRow("dword signed") << QByteArray("\"V\"=dword:-1") << -1 << "" << QByteArray();
        QTest::newRow("bad byte") << QByteArray("\"V\"=hex:01,123") << -1 << "" << QByteArray();
        QTest::newRow("deletion mark") << QByteArray("\"V\"=-") << -1 << "" << QByteArray();
        QTest::newRow("bare number") << QByteArray("\"V\"=3723") << -1 << "" << QByteArray();
    }
    void readsValueForms() {
        QFETCH(QByteArray, line);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QByteArray, data);
        const RegistryHive hive =
            RegistryHive::parse("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n" + line + '\n', Root);
        const auto value = hive.value(Identification, QStringLiteral("v"));
        if (type < 0) {
            QVERIFY(!value);
            return;
        }
        QVERIFY(value);
        QCOMPARE(int(value->type), type);
        if (value->isString()) {
            QCOMPARE(value->text(), text);
            if (!data.isEmpty())
                QCOMPARE(value->data, data);
        } else {
            QCOMPARE(value->data, data);
        }
    }

    void brokenContinuationTakesNoLineFromItsNeighbour() {
        const QByteArray document =
            "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Blob\"=hex:01,\\\n\"V\"=\"3723\"\n";
        RegistryHive hive = RegistryHive::parse(document, Root);
        const auto value = hive.value(Identification, QStringLiteral("V"));
        QVERIFY(value);
        QCOMPARE(value->text(), QStringLiteral("3723"));
        QCOMPARE(hive.serialise(), document);
        hive.setValue(Identification, QStringLiteral("V"), RegistryValue::fromString(QStringLiteral("4000")));
        QVERIFY(!hive.serialise().contains("3723"));
    }

    void writesReadableLinesThatReadBack_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("number") << "Total"
                                << "3723" << int(ValueType::String) << QByteArray("\"Total\"=\"3723\"");
        QTest::newRow("negative number") << "Total"
                                         << "-5" << int(ValueType::String) << QByteArray("\"Total\"=\"-5\"");
        QTest::newRow("empty text") << "Total"
                                    << "" << int(ValueType::String) << QByteArray("\"Total\"=\"\"");
        QTest::newRow("quotes and backslashes")
            << "a\"b\\c"
            << "say \"hi\" \\ C:\\ \\\"" << int(ValueType::String)
            << QByteArray("\"a\\\"b\\\\c\"=\"say \\\"hi\\\" \\\\ C:\\\\ \\\\\\\"\"");
        QTest::newRow("ends in a backslash") << "P"
                                             << "C:\\" << int(ValueType::String) << QByteArray("\"P\"=\"C:\\\\\"");
        QTest::newRow("default value") << ""
                                       << "d" << int(ValueType::String) << QByteArray("@=\"d\"");
        QTest::newRow("at sign as a name") << "@"
                                           << "d" << int(ValueType::String) << QByteArray("\"@\"=\"d\"");
        QTest::newRow("utf-8 and tab") << "Name"
                                       << "Zoë\tÅsa" << int(ValueType::String) << QByteArray("\"Name\"=\"Zoë\tÅsa\"");
        QTest::newRow("expand string") << "P"
                                       << "%HOME%" << int(ValueType::ExpandString)
                                       << QByteArray("\"P\"=expand:\"%HOME%\"");
        QTest::newRow("line break as bytes")
            << "T"
            << "a\nb" << int(ValueType::String) << QByteArray("\"T\"=hex(1):61,00,0a,00,62,00");
        QTest::newRow("carriage return as bytes")
            << "T"
            << "a\r" << int(ValueType::String) << QByteArray("\"T\"=hex(1):61,00,0d,00");
        QTest::newRow("expand string with a line break")
            << "T"
            << "\n"
            << int(ValueType::ExpandString) << QByteArray("\"T\"=hex(2):0a,00");
        QTest::newRow("lone surrogate as bytes")
            << "T" << QString(QChar(0xd800)) << int(ValueType::String) << QByteArray("\"T\"=hex(1):00,d8");
    }
    void writesReadableLinesThatReadBack() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QByteArray, line);
        RegistryHive hive(Root);
        const RegistryValue value = RegistryValue::fromString(text, static_cast<ValueType>(type));
        hive.setValue(Identification, name, value);
        const QByteArray document = hive.serialise();
        QVERIFY2(document.split('\n').contains(line), document.constData());
        const auto back = RegistryHive::parse(document, Root).value(Identification, name);
        QVERIFY(back);
        QCOMPARE(*back, value);
        QCOMPARE(back->text(), text);
    }

    void writesOtherTypesThatReadBack_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("dword") << int(ValueType::DWord) << QByteArray("\x0a\x01\0\0", 4)
                               << QByteArray("\"V\"=dword:0000010a");
        QTest::newRow("binary") << int(ValueType::Binary) << QByteArray("\x01\xfe") << QByteArray("\"V\"=hex:01,fe");
        QTest::newRow("dword of the wrong size")
            << int(ValueType::DWord) << QByteArray("\x01") << QByteArray("\"V\"=hex(4):01");
        QTest::newRow("string of an odd size")
            << int(ValueType::String) << QByteArray("a\0b", 3) << QByteArray("\"V\"=hex(1):61,00,62");
        QTest::newRow("string with its NUL")
            << int(ValueType::String) << QByteArray("a\0\0\0", 4) << QByteArray("\"V\"=hex(1):61,00,00,00");
        QTest::newRow("type 0") << 0 << QByteArray("\x01") << QByteArray("\"V\"=hex(0):01");
    }
    void writesOtherTypesThatReadBack() {
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, line);
        RegistryHive hive(Root);
        const RegistryValue value{static_cast<ValueType>(type), data};
        hive.setValue(Identification, QStringLiteral("V"), value);
        const QByteArray document = hive.serialise();
        QVERIFY2(document.split('\n').contains(line), document.constData());
        QCOMPARE(RegistryHive::parse(document, Root).value(Identification, QStringLiteral("V")), value);
    }

    void placesNewKeysAndValues_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("subkey after its parent's values, before the next key")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"A\"=\"1\"\n\n; next\n[HKEY_CURRENT_USER\\Zed]\n")
            << "Tavq001\\Identification"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"A\"=\"1\"\n\n[HKEY_CURRENT_USER\\Tavq001\\Identification]\n"
                          "\"V\"=\"x\"\n\n; next\n[HKEY_CURRENT_USER\\Zed]\n");
        QTest::newRow("value at the end of its key")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"A\"=\"1\"\n\n[HKEY_CURRENT_USER\\Zed]\n")
            << "Tavq001\\Identification"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"A\"=\"1\"\n\"V\"=\"x\"\n\n"
                          "[HKEY_CURRENT_USER\\Zed]\n");
        QTest::newRow("key known only through its subkey goes above it")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification\\Deeper]\n") << "Tavq001\\Identification"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"V\"=\"x\"\n\n"
                          "[HKEY_CURRENT_USER\\Tavq001\\Identification\\Deeper]\n");
        QTest::newRow("missing parents get headers too")
            << QByteArray("[HKEY_CURRENT_USER\\Zed]\n") << "Tavq001\\Identification"
            << QByteArray("[HKEY_CURRENT_USER\\Zed]\n\n[HKEY_CURRENT_USER\\Tavq001]\n\n"
                          "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"V\"=\"x\"\n");
        QTest::newRow("last line without a line end")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"A\"=\"1\"") << "Tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"A\"=\"1\"\n\"V\"=\"x\"\n");
        QTest::newRow("names keep their first spelling")
            << QByteArray("[HKEY_CURRENT_USER\\TAVQ001]\n\"v\"=\"old\"\n") << "tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\TAVQ001]\n\"v\"=\"x\"\n");
        QTest::newRow("of two lines for a value the later is replaced")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"1\"\n[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"2\"\n")
            << "Tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"1\"\n[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"x\"\n");
        QTest::newRow("CRLF kept on a replaced line")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\r\n\"V\"=\"1\"\r\n") << "Tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\r\n\"V\"=\"x\"\r\n");
        QTest::newRow("a broken header ends the key above it")
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n[HKEY_CURRENT_USER\\Zed\n\"V\"=\"1\"\n") << "Tavq001"
            << QByteArray("[HKEY_CURRENT_USER\\Tavq001]\n\"V\"=\"x\"\n[HKEY_CURRENT_USER\\Zed\n\"V\"=\"1\"\n");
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
        const QByteArray document("[HKEY_CURRENT_USER\\Tavq001]\n[hkey_current_user\\SOFTWARE\\Deep\\Er]\n"
                                  "[HKEY_LOCAL_MACHINE\\Machine]\n[HKEY_CURRENT_USER\\Bad\\\\Name]\n");
        QTest::newRow("root") << document << ""
                              << "";
        QTest::newRow("own header") << document << "Tavq001"
                                    << "Tavq001";
        QTest::newRow("other case") << document << "TAVQ001"
                                    << "Tavq001";
        QTest::newRow("parent of a header") << document << "software\\deep"
                                            << "SOFTWARE\\Deep";
        QTest::newRow("missing subkey") << document << "Tavq001\\Identification"
                                        << "-";
        QTest::newRow("other root") << document << "Machine"
                                    << "-";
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
        if (found == QLatin1String("-"))
            QVERIFY(!spelled);
        else
            QCOMPARE(spelled.value_or(QStringList{QStringLiteral("-")}), keyPath(found));
    }

    void valuesOutsideOurKeysAreNotRead() {
        const RegistryHive hive =
            RegistryHive::parse("\"Total\"=\"1\"\n[HKEY_LOCAL_MACHINE\\Tavq001]\n\"Total\"=\"2\"\n"
                                "[HKEY_CURRENT_USER\\Tavq001\n\"Total\"=\"3\"\n",
                                Root);
        QVERIFY(!hive.value({}, QStringLiteral("Total")));
        QVERIFY(!hive.value({QStringLiteral("Tavq001")}, QStringLiteral("Total")));
    }

    void newHiveSaysWhatItIs() {
        RegistryHive hive = RegistryHive::parse(QByteArray(" \n"), Root);
        QVERIFY(hive.createKey({QStringLiteral("Tavq001")}));
        QVERIFY(!hive.createKey({QStringLiteral("tavq001")}));
        const QByteArray document = hive.serialise();
        QVERIFY(document.startsWith(';'));
        QVERIFY(document.endsWith("\n\n[HKEY_CURRENT_USER\\Tavq001]\n"));
        QVERIFY(!RegistryHive::parse(document, Root).keyExists(Identification));
    }
};

QTEST_GUILESS_MAIN(TestRegistryHive)
#include "tst_RegistryHive.moc"
