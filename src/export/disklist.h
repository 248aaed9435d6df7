#pragma once
// The disks a catalogue knows, as `tunevault-cli disks` answers and the window's disks list
// shows them: each disk's songs, their total size and newest date from the catalogue, and
// whether it is mounted now and where, from the disk map (the mount table and the block
// devices; no mount is waited on longer than kMountAnswerLimit).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tv {

class Database;

struct DiskAnswer {
    QVariant name;  // DiskVolume as stored; null: the records without a disk
    qint64 songs = 0;
    qint64 totalSize = 0;     // bytes
    QVariant newest;          // the newest LastDate (QDateTime), null when no record has one
    bool connected = false;   // a file system of that name is mounted now
    bool ambiguous = false;   // several are: no mount point is guessed
    QStringList mountPoints;  // where it is mounted (one unless ambiguous)
};

// Every disk of db, in the catalogue's order. Throws TvError.
QList<DiskAnswer> diskAnswers(Database &db);

// A size as people read it, in SI units (1 kB = 1000 bytes): "512 bytes", "1.4 MB", "3.2 GB".
QString readableSize(qint64 bytes);

// A stored date as ISO 8601 ("2024-05-01T12:00:00"); empty for none.
QString isoDate(const QVariant &date);

}  // namespace tv
