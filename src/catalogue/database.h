#pragma once
// An open catalogue file. Thin over SQLite: WAL journal, synchronous=NORMAL, a busy timeout,
// the English collation and the engine's like registered on its connection.

#include "recordset.h"

#include <QString>
#include <QStringList>
#include <memory>

struct sqlite3;

namespace tv {

struct IndexDef {
    QString Name;
    bool Unique = false;
    bool Primary = false;
    QStringList Fields;   // field names in index order
};

struct TableDef {
    QString Name;
    QList<FieldDef> Fields;
    QList<IndexDef> Indexes;
};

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

    virtual sqlite3 *handle() const = 0;   // for maintenance and benchmarks

    // The catalogue lies on a network share or on a file system without shared memory maps:
    // it was opened for this program's use alone (privateindex.h); the program's further
    // opens of it get this same connection, which closes when the last of them closes.
    virtual bool exclusiveUse() const { return false; }
};

using DatabasePtr = std::shared_ptr<Database>;

// How long a connection waits for another one's lock before it reports 3260 (default 3000 ms);
// applies to connections opened afterwards.
void setBusyTimeout(int ms);

}  // namespace tv
