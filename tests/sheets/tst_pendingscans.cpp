// Scans kept aside while the store is busy: on disk in their order, the owner's alone, a line
// cut short by a kill left out, and the file gone once every scan is in the store.
#include "sheets/pendingscans.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using veltaro::sheets::PendingScans;

class TestPendingScans : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keptInOrderAndPrivate();
};

void TestPendingScans::keptInOrderAndPrivate() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PendingScans pending(dir.filePath(QStringLiteral("sheets.sqlite")));
    QVERIFY(pending.scans().isEmpty());
    const QList<PendingScans::Scan> scans{
        {7, QStringLiteral("6901234567892"), QStringLiteral("1")},
        {7, QStringLiteral("69012\t34%\n"), QStringLiteral("12")},
        {9, QStringLiteral("6920000000012"), QStringLiteral("3")},
    };
    for (const PendingScans::Scan &scan : scans)
        QVERIFY(pending.append(scan));
    QCOMPARE(pending.scans(), scans);
    QCOMPARE(QFile::permissions(pending.path()) & 0x0077, QFile::Permissions());

    // A kill in the middle of a write leaves a line without its end: it was never accepted.
    QFile file(pending.path());
    QVERIFY(file.open(QIODevice::Append));
    file.write("7\t6901");
    file.close();
    QCOMPARE(pending.scans(), scans);

    QVERIFY(pending.keepOnly({scans.last()}));
    QCOMPARE(pending.scans(), QList<PendingScans::Scan>{scans.last()});
    QCOMPARE(QFile::permissions(pending.path()) & 0x0077, QFile::Permissions());
    QVERIFY(pending.keepOnly({}));
    QVERIFY(!QFile::exists(pending.path()));
}

QTEST_GUILESS_MAIN(TestPendingScans)
#include "tst_pendingscans.moc"
