#pragma once
// Catalogues of many records written straight through SQLite (quick, one transaction), and
// damage done to a catalogue file from outside, by a real second process, as a failing disk
// or another program would do it.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QtTest>
#include <sqlite3.h>

namespace tv::test {

// Adds count songs to tabData of the catalogue at path: titles "Song N", paths
// "/music/folder/songN.mid" on disk DISK1, an artist of 50, a size N*100.
inline bool fillCatalogue(const QString &path, int count)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const QByteArray sql = QByteArrayLiteral(
                               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ")
                           + QByteArray::number(count)
                           + ") INSERT INTO tabData (DiskVolume, LongName, Title, Author, FileSize)"
                             " SELECT 'DISK1', '/music/folder/song' || i || '.mid', 'Song ' || i,"
                             " 'Artist ' || (i % 50), i * 100 FROM c";
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);   // the last connection checkpoints: everything is in the file itself
    return ok;
}

// The page size of the catalogue file at path (from its header).
inline int pageSizeOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(18);
    if (head.size() < 18)
        return 0;
    const int size = (quint8(head[16]) << 8) | quint8(head[17]);
    return size == 1 ? 65536 : size;
}

// Overwrites pages first..last (numbered from 1, as SQLite does) of the file at path with
// zeros, through dd in a process of its own.
inline bool zeroPages(const QString &path, int first, int last)
{
    const int page = pageSizeOf(path);
    if (page <= 0)
        return false;
    QProcess dd;
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + path,
                                    QStringLiteral("bs=%1").arg(page), QStringLiteral("seek=%1").arg(first - 1),
                                    QStringLiteral("count=%1").arg(last - first + 1), QStringLiteral("conv=notrunc"),
                                    QStringLiteral("status=none")});
    return dd.waitForFinished(30000) && dd.exitStatus() == QProcess::NormalExit && dd.exitCode() == 0;
}

}  // namespace tv::test
