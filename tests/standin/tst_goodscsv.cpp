/*
 * Feeds raw CSV bytes to readGoodsCsv and checks the GoodsCsv it returns. That result holds the
 * goods read under a header of barcode, name, guige and price, plus a list of problems, each with
 * a line number and a message. Good files must give one item and no problems. For bad files, the
 * first problem must sit on the expected line, and its message must hold the expected word.
 */
#include "standin/goodscsv.h"

#include <QTest>

using namespace veltaro::standin;

class TestGoodsCsv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsGoods_data();
    void readsGoods();
    void refusesBadFiles_data();
    void refusesBadFiles();
};

void TestGoodsCsv::readsGoods_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("guige");
    QTest::addColumn<qint64>("priceCents");

    const QByteArray header = "barcode,name,guige,price\n";
    // Prices are read as cents, so "2.5" becomes 250 and "12.00" becomes 1200.
    QTest::newRow("plain") << header + "6901234567892,矿泉水,550ml,2.5\n"
                           << QString::fromUtf8("矿泉水") << "550ml" << qint64(250);
    // Quoted fields may hold commas and line breaks, and a doubled quote inside them reads as a
    // single quote.
    QTest::newRow("quoted comma, quote and line break")
        << header + "6901234567892,\"水, \"\"特级\"\"\n装\",\"1,5L\",2\n"
        << QString::fromUtf8("水, \"特级\"\n装") << "1,5L" << qint64(200);
    // Header names match regardless of case and surrounding blanks, and field values are trimmed.
    // An empty guige reads as an empty string, the blank line is skipped, and the last line needs
    // no line end.
    QTest::newRow("byte-order mark, CRLF, blanks, upper-case header, no final line end")
        << QByteArray("\xEF\xBB\xBF"
                      "Barcode, Name ,GUIGE,price\r\n\r\n 6901234567892 , 矿泉水 ,,12.00")
        << QString::fromUtf8("矿泉水") << "" << qint64(1200);
}

void TestGoodsCsv::readsGoods() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, name);
    QFETCH(QString, guige);
    QFETCH(qint64, priceCents);
    const GoodsCsv read = readGoodsCsv(csv);
    QVERIFY(read.problems.isEmpty());
    QCOMPARE(read.goods.size(), 1);
    QCOMPARE(read.goods.first().barcode, QStringLiteral("6901234567892"));
    QCOMPARE(read.goods.first().name, name);
    QCOMPARE(read.goods.first().guige, guige);
    QCOMPARE(read.goods.first().priceCents, priceCents);
}

void TestGoodsCsv::refusesBadFiles_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    const QByteArray header = "barcode,name,guige,price\n";
    const QByteArray good = "6901234567892,水,1L,2\n";
    QTest::newRow("empty file") << QByteArray() << 1 << "header";
    QTest::newRow("no header") << good << 1 << "header";
    QTest::newRow("three fields") << header + good + "6901234567893,茶,3\n" << 3 << "fields";
    QTest::newRow("price with three decimals")
        << header + "6901234567893,茶,1L,2.345\n" + good << 2 << "price";
    QTest::newRow("negative price") << header + "6901234567893,茶,1L,-2\n" << 2 << "price";
    QTest::newRow("price with currency") << header + "6901234567893,茶,1L,¥2\n" << 2 << "price";
    QTest::newRow("no name") << header + "6901234567893,,1L,2\n" << 2 << "name";
    QTest::newRow("no barcode") << header + ",茶,1L,2\n" << 2 << "barcode";
    QTest::newRow("barcode twice") << header + good + good << 3 << "line 2";
    QTest::newRow("quote not closed") << header + "6901234567893,\"茶,1L,2\n" << 2 << "quoted";
    QTest::newRow("text after quote") << header + "6901234567893,\"茶\"x,1L,2\n" << 2 << "quote";
    QTest::newRow("not UTF-8") << header + "6901234567893,\xB2\xE8,1L,2\n" << 0 << "UTF-8";
}

void TestGoodsCsv::refusesBadFiles() {
    QFETCH(QByteArray, csv);
    QFETCH(int, line);
    QFETCH(QString, message);
    const GoodsCsv read = readGoodsCsv(csv);
    QVERIFY(!read.problems.isEmpty());
    QCOMPARE(read.problems.first().line, line);
    QVERIFY2(read.problems.first().message.contains(message),
             qPrintable(read.problems.first().message));
}

QTEST_GUILESS_MAIN(TestGoodsCsv)
#include "tst_goodscsv.moc"
