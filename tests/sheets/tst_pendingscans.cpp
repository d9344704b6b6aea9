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
        {7, QStringLiteral("6901234567892"), QStringLiteral("1"),
         QStringLiteral("2026-12-14T09:30:00.000Z")},
        {7, QStringLiteral("69012\t34%\n"), QStringLiteral("12"),
         QStringLiteral("2026-12-14T09:30:01.250Z")},
        {9, QStringLiteral("6920000000012"), QStringLiteral("3"),
         QStringLiteral("2026-12-14T09:31:00.000Z")},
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

    // A file of the version before kept no scan time: its scans count from when they go in.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("7\t6901234567892\t2\n");
    file.close();
    QCOMPARE(pending.scans(), (QList<PendingScans::Scan>{
                                  {7, QStringLiteral("6901234567892"), QStringLiteral("2"), {}}}));
}

QTEST_GUILESS_MAIN(TestPendingScans)
#include "tst_pendingscans.moc"
