#include "standin/texttable.h"

#include <QTest>

using namespace veltaro::standin;

class TestTextTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printable_data();
    void printable();
    void columnsAlignWithWideCharacters();
};

void TestTextTable::printable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("width");

    QTest::newRow("ascii") << "550ml"
                           << "550ml" << 5;
    QTest::newRow("chinese") << QString::fromUtf8("矿泉水") << QString::fromUtf8("矿泉水") << 6;
    // The width is that of the escaped form: a, the six characters of the escape and [2Jb make 11.
    QTest::newRow("escape sequence") << QString::fromUtf8("a\x1b[2Jb") << "a\\u001b[2Jb" << 11;
    QTest::newRow("line feed") << "a\nb"
                               << "a\\u000ab" << 8;
    QTest::newRow("direction override") << QString::fromUtf8("a\u202Eb") << "a\\u202eb" << 8;
    QTest::newRow("combining mark")
        << QString::fromUtf8("e\u0301") << QString::fromUtf8("e\u0301") << 1;
}

void TestTextTable::printable() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(int, width);
    QCOMPARE(printableText(text), shown);
    QCOMPARE(displayWidth(shown), width);
}

void TestTextTable::columnsAlignWithWideCharacters() {
    const QString table = formatTable({QStringLiteral("name"), QStringLiteral("qty")},
                                      {{QString::fromUtf8("矿泉水"), QStringLiteral("3")},
                                       {QStringLiteral("t\tea"), QStringLiteral("12.5")}});
    QCOMPARE(table, QString::fromUtf8("name       qty\n"
                                      "矿泉水     3\n"
                                      "t\\u0009ea  12.5\n"));
}

QTEST_GUILESS_MAIN(TestTextTable)
#include "tst_texttable.moc"
