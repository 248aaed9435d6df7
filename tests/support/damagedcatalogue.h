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
    sqlite3_close(db);  // the last connection checkpoints: everything is in the file itself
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
    dd.start(QStringLiteral("dd"),
             {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + path, QStringLiteral("bs=%1").arg(page),
              QStringLiteral("seek=%1").arg(first - 1), QStringLiteral("count=%1").arg(last - first + 1),
              QStringLiteral("conv=notrunc"), QStringLiteral("status=none")});
    return dd.waitForFinished(30000) && dd.exitStatus() == QProcess::NormalExit && dd.exitCode() == 0;
}

// The free list of the catalogue at path (closed) damaged as one flipped bit can do it: an entry
// of its first trunk page names a leaf page of tabData in use. Gives that page, or 0 when the
// file has no free page or no entry a single bit away from such a leaf (then the first entry
// is made to name one).
inline quint32 freeEntryOnLiveLeaf(const QString &path)
{
    QList<quint32> leaves;
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'tabData' AND pagetype = 'leaf'", -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            leaves << quint32(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    const int page = pageSizeOf(path);
    QFile f(path);
    if (leaves.isEmpty() || page <= 0 || !f.open(QIODevice::ReadWrite))
        return 0;
    auto be32 = [](const QByteArray &b, int at) {
        return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8
               | quint32(quint8(b[at + 3]));
    };
    const QByteArray head = f.read(100);
    const quint32 trunk = be32(head, 32);
    if (trunk == 0 || !f.seek(qint64(trunk - 1) * page))
        return 0;
    const QByteArray t = f.read(page);
    const quint32 entries = be32(t, 4);
    if (entries == 0)
        return 0;
    int at = 8;
    quint32 target = leaves.first();
    for (quint32 i = 0; i < entries; ++i) {
        const quint32 e = be32(t, 8 + 4 * int(i));
        for (int bit = 0; bit < 16; ++bit)
            if (leaves.contains(e ^ (1u << bit))) {
                at = 8 + 4 * int(i);
                target = e ^ (1u << bit);
                i = entries;
                break;
            }
    }
    const char bytes[4] = {char(target >> 24), char(target >> 16), char(target >> 8), char(target)};
    if (!f.seek(qint64(trunk - 1) * page + at) || f.write(bytes, 4) != 4)
        return 0;
    return target;
}

// Deletes the records whose row ids lie in first..last, through SQLite.
inline bool deleteRows(const QString &path, qint64 first, qint64 last)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const QByteArray sql = "DELETE FROM tabData WHERE rowid BETWEEN " + QByteArray::number(first) + " AND "
                           + QByteArray::number(last);
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace tv::test
