/*
 * Data-driven Qt tests that feed byte arrays through a QBuffer into CsvReader and compare a
 * flattened text of the records it returns with an expected string. readAll drives next() until
 * End or Error, so each case comes down to one string comparison. records_data covers line
 * endings, the separator chosen from the header, quoting, skipped rows, the BOM and parse
 * failures. encodings_data checks which of UTF-8 or GB18030 the reader settles on after start().
 * The last test checks the problem's line, its message text, and that an error persists on later
 * calls.
 */
#include "batch/csvreader.h"
#include "batch/words.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTest>

using namespace veltaro::batch;

namespace {

// Builds GB18030 input at run time, so the source holds only readable text rather than raw encoded
// bytes.
QByteArray gb18030(const QString &text) {
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

// Every record as "line:field|field", records joined by " / "; or "error line: message".
QString readAll(const QByteArray &bytes, CsvReader *reader) {
    QStringList records;
    CsvRecord record;
    // The loop ends only by returning. End joins the collected records. Error drops them and
    // reports just the problem's line, e.g. "error 3", so an error case never shows partial
    // output.
    while (true) {
        switch (reader->next(&record)) {
        case CsvReader::Status::Record:
            // record.line is the line where the record starts, not where it ends; the quoted
            // line-break case shows this as "4:4|5".
            records.append(QString::number(record.line) + u':' + record.fields.join(u'|'));
            continue;
        case CsvReader::Status::End:
            return records.join(QStringLiteral(" / "));
        case CsvReader::Status::Error:
            return QStringLiteral("error %1").arg(reader->problem().line);
        }
    }
    Q_UNUSED(bytes)
}

} // namespace

class TestCsvReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void records_data();
    void records();
    void encodings_data();
    void encodings();
    void errorMessagesNameTheFault();
};

void TestCsvReader::records_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("comma, LF") << QByteArray("a,b\n1,2\n") << "1:a|b / 2:1|2";
    QTest::newRow("CRLF") << QByteArray("a,b\r\n1,2\r\n") << "1:a|b / 2:1|2";
    // A lone CR also ends a line, and a last record with no line end after it is still returned.
    QTest::newRow("CR alone") << QByteArray("a,b\r1,2\r3,4") << "1:a|b / 2:1|2 / 3:3|4";
    QTest::newRow("no line end at the end") << QByteArray("a\n1") << "1:a / 2:1";
    // The separator comes from the header line: semicolons win here, so the commas in "c,d" and
    // "1,5" stay inside their fields.
    QTest::newRow("semicolon from header")
        << QByteArray("a;b;c,d\n1,5;2;3\n") << "1:a|b|c,d / 2:1,5|2|3";
    // A tab header makes tab the separator, while a tab inside quotes remains part of the field.
    QTest::newRow("tab from header") << QByteArray("a\tb\n1,5\t\"x\ty\"\n") << "1:a|b / 2:1,5|x\ty";
    QTest::newRow("separator inside quotes does not count")
        << QByteArray("\"a;b;c\",d\n1,2\n") << "1:a;b;c|d / 2:1|2";
    QTest::newRow("quoted separator, doubled quote")
        << QByteArray("a,b\n\"x,y\",\"say \"\"hi\"\"\"\n") << "1:a|b / 2:x,y|say \"hi\"";
    QTest::newRow("line break inside quotes keeps counting lines")
        << QByteArray("a,b\n\"1\r\n2\",3\n4,5\n") << "1:a|b / 2:1\r\n2|3 / 4:4|5";
    QTest::newRow("blank lines and empty rows skipped")
        << QByteArray("\n  \na,b\n\n,\n \t, \n1,2\n\n") << "3:a|b / 7:1|2";
    QTest::newRow("empty fields kept") << QByteArray("a,b,c\n,x,\n") << "1:a|b|c / 2:|x|";
    QTest::newRow("quoted empty field") << QByteArray("a,b\n\"\",1\n") << "1:a|b / 2:|1";
    QTest::newRow("BOM dropped") << QByteArray("\xEF\xBB\xBF"
                                               "a,b\n1,2\n")
                                 << "1:a|b / 2:1|2";
    QTest::newRow("empty file") << QByteArray() << "";

    QTest::newRow("unterminated quote: line it opened")
        << QByteArray("a,b\n1,\"2\n3\n4\n") << "error 2";
    QTest::newRow("text after closing quote") << QByteArray("a,b\n1,2\n\"3\"x,4\n") << "error 3";
    QTest::newRow("quote inside unquoted field") << QByteArray("a,b\n1,2\n3,4\"5\n") << "error 3";
    QTest::newRow("runaway quote stops at the record bound")
        << QByteArray("a\n\"" + QByteArray(qsizetype(3) * 1024 * 1024, 'x') + '\n') << "error 2";
    // A 0xFF byte is valid in neither UTF-8 nor GB18030, so neither encoding can be chosen, and
    // the error names the line holding it.
    QTest::newRow("neither encoding") << QByteArray("a,b\n1,2\n3,\xFF\n") << "error 3";
    QTest::newRow("BOM but not UTF-8") << QByteArray("\xEF\xBB\xBF"
                                                     "a\n\xB2\xE2\n")
                                       << "error 2";
    // GB18030 would read it, and every Chinese name would go out garbled.
    const QByteArray names = QStringLiteral("条码,名称\n1,矿泉水\n2,可口可乐\n3,康师傅\n").toUtf8();
    // A single invalid byte in otherwise valid UTF-8 is reported at its own line, 5, rather than
    // reading the whole file as GB18030.
    QTest::newRow("UTF-8 with one stray byte")
        << QByteArray(names + "4,\xB2\n5,纯净水\n") << "error 5";
    QTest::newRow("UTF-8 with a character cut short")
        << QByteArray(names.first(names.size() - 2) + '\n') << "error 4";
}

void TestCsvReader::records() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // start() is never called here, so these cases rely on next() working without an explicit
    // start().
    CsvReader reader(buffer);
    QCOMPARE(readAll(bytes, &reader), expected);
}

void TestCsvReader::encodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("expected");

    const QString text = QStringLiteral("条码,名称\n6901234567892,天然饮用水\n");
    const QString expected = QStringLiteral("1:条码|名称 / 2:6901234567892|天然饮用水");
    QTest::newRow("UTF-8") << text.toUtf8() << int(TextEncoding::Utf8) << expected;
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xEF\xBB\xBF" + text.toUtf8()) << int(TextEncoding::Utf8) << expected;
    QTest::newRow("GB18030") << gb18030(text) << int(TextEncoding::Gb18030) << expected;
    // 泉 is C8 AA in GB18030, a valid two-byte UTF-8 sequence: that alone proves nothing.
    const QString common = QStringLiteral("名称\n矿泉水\n可口可乐\n康师傅\n");
    // Detection has to weigh the text as a whole: single characters of these words are valid UTF-8
    // byte pairs, yet GB18030 must still be chosen.
    QTest::newRow("GB18030 of common words")
        << gb18030(common) << int(TextEncoding::Gb18030)
        << QStringLiteral("1:名称 / 2:矿泉水 / 3:可口可乐 / 4:康师傅");
    QTest::newRow("UTF-8 of common words")
        << common.toUtf8() << int(TextEncoding::Utf8)
        << QStringLiteral("1:名称 / 2:矿泉水 / 3:可口可乐 / 4:康师傅");
    // These UTF-8 bytes also form valid GB18030 text: UTF-8 must win, or every character is wrong.
    QTest::newRow("UTF-8 that GB18030 also admits")
        << QStringLiteral("条码\n").toUtf8() << int(TextEncoding::Utf8) << QStringLiteral("1:条码");
    // No non-ASCII byte appears until after 200000 ASCII bytes, so detection must look past a
    // short prefix of the input to find GB18030.
    QTest::newRow("GB18030 past a long ASCII start")
        << QByteArray(QByteArray("barcode\n") + QByteArray(200000, 'x') + '\n' +
                      gb18030(QStringLiteral("纯牛奶\n")))
        << int(TextEncoding::Gb18030)
        << QStringLiteral("1:barcode / 2:") + QString(200000, u'x') + QStringLiteral(" / 3:纯牛奶");
    // U+20000 lies outside the BMP; GB18030 encodes it in four bytes, and the expected QString
    // holds it as a surrogate pair.
    QTest::newRow("GB18030 four-byte character")
        << gb18030(QStringLiteral("a\n€𠀀\n")) << int(TextEncoding::Gb18030)
        << QStringLiteral("1:a / 2:€𠀀");
}

void TestCsvReader::encodings() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, expected);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    CsvReader reader(buffer);
    // start() settles the encoding before any record is read, so encoding() can be checked first
    // and readAll then continues from the first record.
    QVERIFY(reader.start());
    QCOMPARE(int(reader.encoding()), encoding);
    QCOMPARE(readAll(bytes, &reader), expected);
}

void TestCsvReader::errorMessagesNameTheFault() {
    QByteArray bytes("a,b\n1,\"2\n");
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    CsvReader reader(buffer);
    CsvRecord record;
    QCOMPARE(reader.next(&record), CsvReader::Status::Record);
    QCOMPARE(reader.next(&record), CsvReader::Status::Error);
    QCOMPARE(reader.problem().line, 2);
    QCOMPARE(problemMessage(reader.problem()), QStringLiteral("引号没有闭合"));
    // An error is final.
    QCOMPARE(reader.next(&record), CsvReader::Status::Error);
}

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
