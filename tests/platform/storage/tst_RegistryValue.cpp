// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/RegistryValue.h"

#include <QTest>

using namespace platform;

// Checks both directions of a one-line text form for registry values: readValueLine turns a line
// into a name, a type and bytes, and writeValueLine turns these back into a line. Each test method
// runs once for every row of the table built by its _data twin. The two write tests compare the
// output byte for byte and then read the row's line again, so that reader and writer are held to
// the same form.
class TestRegistryValue : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        // The line holds C:\temp with a single backslash. Before a t it is no escape, so both
        // characters come through and no tab appears.
        QTest::newRow("lone backslash stands for itself")
            << QByteArray("\"V\"=\"C:\\temp\"") << int(ValueType::String) << "C:\\temp" << QByteArray();
        QTest::newRow("utf-8") << QByteArray("\"V\"=\"Zoë\"") << int(ValueType::String) << "Zoë" << QByteArray();
        QTest::newRow("expand string") << QByteArray("\"V\"=expand:\"%HOME%/x\"") << int(ValueType::ExpandString)
                                       << "%HOME%/x" << QByteArray();
        // The digits are one hexadecimal number and the data is its four bytes, lowest first:
        // 0000000a becomes 0a 00 00 00. The size is given because a QByteArray made from a bare
        // literal ends at the first NUL.
        QTest::newRow("dword") << QByteArray("\"V\"=dword:0000000a") << int(ValueType::DWord) << ""
                               << QByteArray("\x0a\0\0\0", 4);
        // Missing digits count as leading zeros, so FF is 255 and still fills four bytes.
        QTest::newRow("short dword") << QByteArray("\"V\"=dword:FF") << int(ValueType::DWord) << ""
                                     << QByteArray("\xff\0\0\0", 4);
        QTest::newRow("binary") << QByteArray("\"V\"=hex:01,ff") << int(ValueType::Binary) << ""
                                << QByteArray("\x01\xff");
        QTest::newRow("empty binary") << QByteArray("\"V\"=hex:") << int(ValueType::Binary) << "" << QByteArray();
        QTest::newRow("typed bytes") << QByteArray("\"V\"=hex(7):41,00,00,00") << 7 << "" << QByteArray("A\0\0\0", 4);
        // The bytes are UTF-16, low byte first: 33,00 is 3, 37,00 is 7 and 00,00 is the closing
        // NUL. text() leaves the NUL out while data keeps all six bytes. The expected literal is
        // split because \x00 followed directly by 7 would be read as one longer hex escape.
        QTest::newRow("string as bytes with its NUL")
            << QByteArray("\"V\"=hex(1):33,00,37,00,00,00") << int(ValueType::String) << "37"
            << QByteArray("3\x00"
                          "7\x00\x00\x00",
                          6);
        // A NUL typed between the quotes gives the same six bytes as the row above. The size 9
        // covers the whole line, closing quote included.
        QTest::newRow("NUL inside quotes") << QByteArray("\"V\"=\"37\0\"", 9) << int(ValueType::String) << "37"
                                           << QByteArray("3\x00"
                                                         "7\x00\x00\x00",
                                                         6);
        QTest::newRow("unterminated string") << QByteArray("\"V\"=\"37") << -1 << "" << QByteArray();
        QTest::newRow("text after the string") << QByteArray("\"V\"=\"37\" x") << -1 << "" << QByteArray();
        // The count of digits is the limit, not the number: this is only 1, yet the ninth digit
        // makes the line bad.
        QTest::newRow("dword of nine digits") << QByteArray("\"V\"=dword:000000001") << -1 << "" << QByteArray();
        QTest::newRow("dword not hex") << QByteArray("\"V\"=dword:12g") << -1 << "" << QByteArray();
        // A sign is refused and not wrapped round to ffffffff.
        QTest::newRow("dword signed") << QByteArray("\"V\"=dword:-1") << -1 << "" << QByteArray();
        // One entry of three digits spoils the whole line, even though the 01 before it is well
        // formed.
        QTest::newRow("bad byte") << QByteArray("\"V\"=hex:01,123") << -1 << "" << QByteArray();
        QTest::newRow("deletion mark") << QByteArray("\"V\"=-") << -1 << "" << QByteArray();
        QTest::newRow("bare number") << QByteArray("\"V\"=3723") << -1 << "" << QByteArray();
    }
    void readsValueForms() {
        QFETCH(QByteArray, line);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QByteArray, data);
        const ValueLine read = readValueLine(QString::fromUtf8(line));
        // For a bad line only the result is checked; name and value are not looked at.
        if (type < 0) {
            QCOMPARE(int(read.result), int(ValueLine::Result::Bad));
            return;
        }
        QCOMPARE(int(read.result), int(ValueLine::Result::Ok));
        QCOMPARE(read.name, QStringLiteral("V"));
        const RegistryValue* value = &read.value;
        QCOMPARE(int(value->type), type);
        if (value->isString()) {
            QCOMPARE(value->text(), text);
            // In string rows an empty data column means that the bytes are not compared, only the
            // text.
            if (!data.isEmpty())
                QCOMPARE(value->data, data);
        } else {
            QCOMPARE(value->data, data);
        }
    }

    // A byte list may run over several lines, with a backslash at the end of a line announcing the
    // next one. The rows show that this holds for plain and typed lists, with blanks after the
    // backslash, and before the first byte has been given.
    void continuedByteListAsksForMore_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("binary") << "\"Blob\"=hex:01,02,\\";
        QTest::newRow("typed") << "\"List\"=hex(7):41,00,\\  ";
        QTest::newRow("nothing yet") << "\"Blob\"=hex:\\";
    }
    // The answer must differ from both Ok and Bad, so that a caller can tell an unfinished list
    // from a finished or a broken one.
    void continuedByteListAsksForMore() {
        QFETCH(QString, line);
        QCOMPARE(int(readValueLine(line).result), int(ValueLine::Result::NeedsMore));
    }

    // Text is written in quotes where it can be, tabs and letters beyond ASCII included. Text that
    // cannot stand in one line of UTF-8 is written as a list of its UTF-16 bytes, with the type
    // number in brackets.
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
        // Name and text are escaped alike, a backslash going before each quote and each backslash:
        // a"b\c is written as a\"b\\c.
        QTest::newRow("quotes and backslashes")
            << "a\"b\\c"
            << "say \"hi\" \\ C:\\ \\\"" << int(ValueType::String)
            << QByteArray("\"a\\\"b\\\\c\"=\"say \\\"hi\\\" \\\\ C:\\\\ \\\\\\\"\"");
        // Without the doubling, the last backslash would escape the closing quote and the string
        // would have no end.
        QTest::newRow("ends in a backslash") << "P"
                                             << "C:\\" << int(ValueType::String) << QByteArray("\"P\"=\"C:\\\\\"");
        // An empty name is written as a bare @, while a value really named @ keeps its quotes in
        // the next row, so the two cannot be confused.
        QTest::newRow("default value") << ""
                                       << "d" << int(ValueType::String) << QByteArray("@=\"d\"");
        QTest::newRow("at sign as a name") << "@"
                                           << "d" << int(ValueType::String) << QByteArray("\"@\"=\"d\"");
        QTest::newRow("utf-8 and tab") << "Name"
                                       << "Zoë\tÅsa" << int(ValueType::String) << QByteArray("\"Name\"=\"Zoë\tÅsa\"");
        QTest::newRow("expand string") << "P"
                                       << "%HOME%" << int(ValueType::ExpandString)
                                       << QByteArray("\"P\"=expand:\"%HOME%\"");
        // In quotes the break would cut the value in two lines. As bytes it is 61,00 for a, 0a,00
        // for the break and 62,00 for b, with no closing NUL added.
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
        // Half of a surrogate pair has no valid UTF-8 form, so only the byte list, low byte first,
        // can bring it back.
        QTest::newRow("lone surrogate as bytes")
            << "T" << QString(QChar(0xd800)) << int(ValueType::String) << QByteArray("\"T\"=hex(1):00,d8");
    }
    void writesReadableLinesThatReadBack() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QByteArray, line);
        const RegistryValue value = RegistryValue::fromString(text, static_cast<ValueType>(type));
        const QByteArray written = writeValueLine(name, value, "\n");
        QCOMPARE(written, line + '\n');
        const ValueLine back = readValueLine(QString::fromUtf8(line));
        QCOMPARE(int(back.result), int(ValueLine::Result::Ok));
        QCOMPARE(back.name, name);
        // Compares the whole value, so text written as bytes must also return with the type and
        // data it started with.
        QCOMPARE(back.value, value);
        QCOMPARE(back.value.text(), text);
    }

    void writesOtherTypesThatReadBack_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("line");
        // Lowest byte first, 0a 01 00 00 is the number 10a, which is 266.
        QTest::newRow("dword") << int(ValueType::DWord) << QByteArray("\x0a\x01\0\0", 4)
                               << QByteArray("\"V\"=dword:0000010a");
        QTest::newRow("binary") << int(ValueType::Binary) << QByteArray("\x01\xfe") << QByteArray("\"V\"=hex:01,fe");
        // The dword form stands for four bytes, so a single byte written that way would come back
        // longer. The typed list keeps the size.
        QTest::newRow("dword of the wrong size")
            << int(ValueType::DWord) << QByteArray("\x01") << QByteArray("\"V\"=hex(4):01");
        // Three bytes do not divide into UTF-16 units, and as quoted text the odd byte would be
        // lost.
        QTest::newRow("string of an odd size")
            << int(ValueType::String) << QByteArray("a\0b", 3) << QByteArray("\"V\"=hex(1):61,00,62");
        // The closing NUL is part of the stored bytes and has to come back, so all four are listed
        // instead of a quoted a.
        QTest::newRow("string with its NUL")
            << int(ValueType::String) << QByteArray("a\0\0\0", 4) << QByteArray("\"V\"=hex(1):61,00,00,00");
        QTest::newRow("type 0") << 0 << QByteArray("\x01") << QByteArray("\"V\"=hex(0):01");
    }
    void writesOtherTypesThatReadBack() {
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, line);
        // Built directly from type and bytes and not with fromString, because some rows hold data
        // that no text would give.
        const RegistryValue value{static_cast<ValueType>(type), data};
        // The line end is the caller's choice: here it is CR LF, in the test above a plain LF, and
        // the writer must append just what it is given.
        QCOMPARE(writeValueLine(QStringLiteral("V"), value, "\r\n"), line + "\r\n");
        const ValueLine back = readValueLine(QString::fromLatin1(line));
        QCOMPARE(int(back.result), int(ValueLine::Result::Ok));
        QCOMPARE(back.value, value);
    }
};

QTEST_GUILESS_MAIN(TestRegistryValue)
#include "tst_RegistryValue.moc"
