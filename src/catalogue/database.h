#pragma once
// An open catalogue file. Thin over SQLite: WAL journal, synchronous=NORMAL, a busy timeout,
// the English collation and the engine's like registered on its connection.

#include "recordset.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tv {

class RecordQuery;  // recordquery.h

// What the catalogue holds of one disk.
struct DiskSummary {
    QVariant name;  // DiskVolume as stored (null for records with none)
    qint64 songs = 0;
    qint64 totalSize = 0;  // bytes, the sum of FileSize
    QVariant newest;       // the newest LastDate (QDateTime), null when no record has one
};

struct IndexDef {
    QString Name;
    bool Unique = false;
    bool Primary = false;
    QStringList Fields;  // field names in index order
};

struct TableDef {
    QString Name;
    QList<FieldDef> Fields;
    QList<IndexDef> Indexes;
};

// How far a backup has come: the pages copied and the pages of the catalogue. Returning false
// stops it.
using BackupProgress = std::function<bool(qint64 done, qint64 total)>;
// The pages a backup copies between two calls of its progress (4 MB at the usual page size).
constexpr int kBackupPagesPerStep = 1024;

class Database : public std::enable_shared_from_this<Database> {
public:
    // Opens an existing catalogue (never creates one). Throws TvError: 3024 missing file,
    // 3343 not a catalogue (no tabData, or triggers on tabData, tabStyle or tabClass that the
    // program does not make), 3049 damaged, 3260 locked, 70 no permission. Damage that reading
    // does not show is found before the connection's first write, which then throws 3049.
    static std::shared_ptr<Database> open(const QString &path, bool readOnly = false);
    virtual ~Database() = default;

    virtual QString Name() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool readOnly() const = 0;

    // A dynaset over a table or stored query of the catalogue ("tabData", "qryStyle", ...).
    virtual RecordsetPtr OpenRecordset(const QString &source) = 0;
    // A record set that only adds records to the source: it opens without reading the rows
    // there are (none of them is in it); the records added through it join it as in a dynaset.
    virtual RecordsetPtr openAppendOnly(const QString &source) = 0;

    // The statement dialect the system uses: "DELETE * FROM tabData WHERE <criteria>;".
    virtual void Execute(const QString &statement) = 0;
    virtual int RecordsAffected() const = 0;

    // Fields and indexes of a table or stored query (throws 3265 when there is none).
    virtual TableDef TableDefs(const QString &name) const = 0;

    // A write transaction, holding the write lock from its start (a deferred one on a
    // read-only catalogue).
    virtual void BeginTrans() = 0;
    virtual void CommitTrans() = 0;
    virtual void Rollback() = 0;

    virtual void Close() = 0;

    // Narrow reads for long runs over many records. They read through this connection and
    // leave the record sets' positions, edit buffers and row caches alone; all throw TvError.

    // A forward-only read of the records of a table or stored query, chosen by a criteria text
    // of the find dialect and ordered by a sort text (recordquery.h). Throws TvError 3075 for
    // criteria or a sort that do not parse or name an unknown field, 3464 for a value that does
    // not fit its field, 3265 for an unknown source. With columns, only the fields named there
    // are read (fields() lists them in that order). With sharedBy, only records whose values of
    // those fields (compared exactly, none of them empty) another record of the source shares.
    virtual RecordQuery openQuery(const QString &source, const QString &criteria = QString(),
                                  const QString &sort = QString(), const QStringList &columns = QStringList(),
                                  const QStringList &sharedBy = QStringList()) = 0;

    // True when table holds a record whose fields equal values exactly (text compared as
    // stored, letter case counting). Field names are checked against the table.
    virtual bool hasRecord(const QString &table, const QVariantMap &values) = 0;

    // The records of one folder's files on one disk, in one read (a folder scan asks once per
    // folder which of its files the catalogue holds already, before it reads any of them): the
    // LongName values of tabData's records on disk volume whose path is folderPrefix (ending in
    // "/") directly followed by a file name (no further "/"). Texts compare as stored, letter
    // case counting, as hasRecord compares them; an empty volume matches records without one.
    virtual QSet<QString> recordedFilesInFolder(const QString &folderPrefix, const QString &volume) = 0;
    // True when tabData holds a record on disk volume whose path begins with folderPrefix
    // (ending in "/"), in a folder below it as well: compared as recordedFilesInFolder does.
    virtual bool hasRecordsBelow(const QString &folderPrefix, const QString &volume) = 0;

    // Every DiskVolume of tabData with its songs, in the catalogue's text order. Names compare
    // exactly, as the catalogue's unique index compares them.
    virtual QList<DiskSummary> diskSummaries() = 0;

    // The names users gave disks that have none of their own (volumenames.h): file-system
    // identity to name; empty when the catalogue has no such table.
    virtual QHash<QString, QString> givenVolumeNames() = 0;
    // Remembers that the file system identity is called name (the table made where it is
    // missing) and returns the name now given to it: name, or the one given to it before, which
    // stays (then nothing is written).
    virtual QString giveVolumeName(const QString &identity, const QString &name) = 0;

    // The catalogue lies on a network share or on a file system without shared memory maps:
    // it was opened for this program's use alone (privateindex.h); the program's further
    // opens of it get this same connection, which closes when the last of them closes.
    virtual bool exclusiveUse() const { return false; }

    // A backup of this catalogue in target, as backupDatabase (engine.h) takes one of its file:
    // the same refusals of target, the same new file that takes target's name only when it is
    // whole, false when progress stopped it. In exclusive use, where the file admits no further
    // connection, it is read through this one; what the program stores through it meanwhile
    // gets into the copy. Throws TvError.
    virtual bool backup(const QString &target, bool replace, const BackupProgress &progress, int pagesPerStep) = 0;
};

using DatabasePtr = std::shared_ptr<Database>;

// How long a connection waits for another one's lock before it reports 3260 (default 3000 ms);
// applies to connections opened afterwards.
void setBusyTimeout(int ms);

}  // namespace tv
