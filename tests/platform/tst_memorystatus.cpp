// The memory figures read from a meminfo text: total, and the load from the kernel's estimate
// of available memory, from fixture files in the kernel's form and from the machine's own.

#include "platform/memorystatus.h"

#include "support/procmeminfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;
using tv::test::procMeminfoKB;

class TestMemoryStatus : public QObject {
    Q_OBJECT
private slots:
    void fromFixtureFile_data();
    void fromFixtureFile();
    void unreadableFileGivesTheSystemsFigures();
    void machineFiguresAgreeWithProcMeminfo();
};

void TestMemoryStatus::fromFixtureFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint64>("totalKB");
    QTest::addColumn<int>("load");
    // The first lines of a real machine's file; MemAvailable is not the third line everywhere.
    QTest::newRow("kernel's form") << QByteArray("MemTotal:       24678060 kB\n"
                                                 "MemFree:        15793958 kB\n"
                                                 "MemAvailable:   22193776 kB\n"
                                                 "Buffers:           34120 kB\n"
                                                 "Cached:          1870164 kB\n"
                                                 "SwapCached:            0 kB\n")
                                   << quint64(24678060) << 10;  // 1 - 22193776/24678060 = 10.07 %
    QTest::newRow("MemAvailable further down, no final line break")
        << QByteArray("MemTotal: 1000000 kB\nMemFree: 100 kB\nBuffers: 0 kB\nCached: 0 kB\nMemAvailable: 250000 kB")
        << quint64(1000000) << 75;
    QTest::newRow("a key that only begins like MemAvailable")
        << QByteArray("MemTotal: 1000000 kB\nMemAvailableX: 1 kB\nMemAvailable: 600000 kB\n") << quint64(1000000) << 40;
    QTest::newRow("no MemAvailable: free, buffers and cache")
        << QByteArray("MemTotal: 1000000 kB\nMemFree: 300000 kB\nBuffers: 50000 kB\nCached: 150000 kB\n")
        << quint64(1000000) << 50;
    QTest::newRow("more available than total")
        << QByteArray("MemTotal: 1000 kB\nMemAvailable: 2000 kB\n") << quint64(1000) << 0;
}

void TestMemoryStatus::fromFixtureFile()
{
    QFETCH(QByteArray, text);
    QFETCH(quint64, totalKB);
    QFETCH(int, load);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meminfo"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    f.close();
    const MemoryFigures m = readMemoryFigures(path);
    QCOMPARE(m.totalPhysical, totalKB * 1024);
    QCOMPARE(m.load, load);
}

void TestMemoryStatus::unreadableFileGivesTheSystemsFigures()
{
    const MemoryFigures m = readMemoryFigures(QStringLiteral("/nonexistent/meminfo"));
    QCOMPARE(m.totalPhysical, quint64(procMeminfoKB("MemTotal")) * 1024);
    QVERIFY(m.load >= 0 && m.load <= 100);
}

void TestMemoryStatus::machineFiguresAgreeWithProcMeminfo()
{
    // The kernel's file is at its end before it is first read: the figures must still come
    // from its MemAvailable, not from what is merely free.
    const qint64 total = procMeminfoKB("MemTotal");
    const qint64 before = procMeminfoKB("MemAvailable");
    const MemoryFigures m = memoryStatus().read();
    const qint64 after = procMeminfoKB("MemAvailable");
    QVERIFY(total > 0 && before > 0);
    QCOMPARE(m.totalPhysical, quint64(total) * 1024);
    // The load is a whole percent: half a percent either way of the file's own.
    const double lo = 100.0 * double(total - qMax(before, after)) / double(total);
    const double hi = 100.0 * double(total - qMin(before, after)) / double(total);
    QVERIFY2(m.load >= lo - 0.5 && m.load <= hi + 0.5,
             qPrintable(QStringLiteral("load %1 %, /proc/meminfo %2 to %3 %").arg(m.load).arg(lo).arg(hi)));
}

QTEST_GUILESS_MAIN(TestMemoryStatus)
#include "tst_memorystatus.moc"
