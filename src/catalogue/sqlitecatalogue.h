#pragma once
// The SQLite side of the adapter (internal to the catalogue library): the connection and its
// error mapping (sqlitedatabase.cpp), the description of a table or stored query
// (sqliteschema.cpp) and value conversion (sqlitevalues.cpp).

#include "database.h"
#include "guardvfs.h"
#include "recordset.h"
#include "sqlitehandles.h"

#include "platform/tverror.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tv {

class SoundMark;
class BackgroundCheck;

// Error numbers the adapter raises besides those of tverror.h.
namespace catalogue_err {
constexpr int kOverflow = 6;                  // a number outside its field's range
constexpr int kConversionError = 3421;        // a value that does not fit its field's type
constexpr int kRecordDeleted = 3167;          // the current record was deleted
constexpr int kRelatedRecordRequired = 3201;  // a StyleID/ClassID naming no lookup row
constexpr int kGeneric = 3000;                // any other refusal of the engine
}  // namespace catalogue_err

// Throws the TvError for an SQLite result code on the connection.
[[noreturn]] void throwSqlite(sqlite3 *db, int rc, const QString &context = QString());
TvError sqliteError(sqlite3 *db, int rc, const QString &context = QString());

// The schema of an empty catalogue, as the program makes it (throws TvError when it is missing).
QString catalogueSchemaText();

// An SQL identifier in double quotes (quotes inside doubled).
QString quoteName(const QString &name);

// Engine type code and size from a declared column type ("VARCHAR(255)" -> 10, 255).
void typeFromDeclared(const QString &declared, int *type, int *size);

// A table or stored query as a record set sees it.
struct SourceInfo {
    QString name;       // as the caller named it
    QString baseTable;  // the table rows are read from and written to
    bool isView = false;
    bool editable = true;     // rows can be added, changed and deleted through it
    QString keyColumn;        // how the source names the base table's row id
    QList<FieldDef> fields;   // in the source's column order
    QStringList baseColumns;  // the base table's column for each field
    QString selectList;       // quoted base columns, for reads by row id
    QString keySql;           // the row ids of the source in its natural order
    QString rowSql;           // one row's fields by row id
    int tableId = -1;         // the connection's number for baseTable (SqliteDatabase::tableId)
    // An insert or an update by row id changes that row and no other (no trigger on the base
    // table, no foreign key pointing at it, no conflict clause that replaces rows), so the row
    // caches drop only that row.
    bool singleRowWrites = false;
};
using SourceInfoPtr = std::shared_ptr<const SourceInfo>;

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(Connection db, QString path, bool readOnly);
    // Database::open, as this type.
    static std::shared_ptr<SqliteDatabase> open(const QString &path, bool readOnly);
    ~SqliteDatabase() override;

    QString Name() const override { return m_path; }
    bool isOpen() const override { return m_db != nullptr; }
    bool readOnly() const override { return m_readOnly; }
    RecordsetPtr OpenRecordset(const QString &source) override;
    RecordsetPtr openAppendOnly(const QString &source) override;
    void Execute(const QString &statement) override;
    int RecordsAffected() const override { return m_affected; }
    TableDef TableDefs(const QString &name) const override;
    void BeginTrans() override;
    void CommitTrans() override;
    void Rollback() override;
    void Close() override;
    RecordQuery openQuery(const QString &source, const QString &criteria, const QString &sort,
                          const QStringList &columns, const QStringList &sharedBy) override;  // recordquery.cpp
    bool hasRecord(const QString &table, const QVariantMap &values) override;                 // fieldreads.cpp
    QSet<QString> recordedFilesInFolder(const QString &folderPrefix,
                                        const QString &volume) override;                // folderrecords.cpp
    bool hasRecordsBelow(const QString &folderPrefix, const QString &volume) override;  // folderrecords.cpp
    QList<DiskSummary> diskSummaries() override;                                        // recordquery.cpp
    QHash<QString, QString> givenVolumeNames() override;                                // volumenames.cpp
    QString giveVolumeName(const QString &identity, const QString &name) override;      // volumenames.cpp
    // The engine's connection, for the library's own statements (null once closed).
    sqlite3 *connection() const { return m_db; }
    bool exclusiveUse() const override { return m_exclusive; }
    bool backup(const QString &target, bool replace, const BackupProgress &progress,
                int pagesPerStep) override;  // engine.cpp
    // One more open of the program shares this connection in exclusive use (Database::open).
    void addUser() { ++m_users; }

    // Cached prepared statement for sql (throws TvError).
    sqlite3_stmt *statement(const QString &sql);
    void exec(const char *sql);
    SourceInfoPtr sourceInfo(const QString &name);
    void checkOpen() const;
    // Before a write: open, not read-only, found sound (requireSound), and outside a
    // transaction checkSameFile.
    void checkWritable() const;
    // The first write of a connection is preceded by the full check of the catalogue
    // (soundness.h), unless another open connection of the program found the same file sound;
    // a damaged catalogue is refused from then on, every write with the same error. The check
    // runs in the background from the open on and is waited for here if it has not ended; it
    // counts only if the files are still as it found them. A file in the very state a stamp
    // names (soundstamp) is not checked again; at its close a connection that wrote nothing but
    // its own writes since a state found sound leaves the stamp of the state it leaves.
    void requireSound() const;
    // Before each write transaction: the catalogue's path still names the file this connection
    // opened (device and inode), else TvError kDatabaseNotFound; a connection to a file that was
    // moved, replaced or deleted does not write into it.
    void checkSameFile() const;
    // The file the path names now, as checkSameFile compares it.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity &) const = default;
    };
    static FileIdentity fileIdentity(const QString &path);
    // checkSameFile against the file the path named at the given moment (before opening).
    void checkSameFile(const FileIdentity &named) const;
    // The prepared INSERT (insert) or UPDATE ... WHERE rowid = ? (last parameter) of the base
    // table's columns whose flag in columns is set, in field order; kept per set of columns.
    sqlite3_stmt *writeStatement(const SourceInfo &info, bool insert, const std::vector<bool> &columns);
    // Changes whenever statements writeStatement gave may have been finalized.
    quint64 writeStatementsEpoch() const { return m_writeStatementsEpoch; }
    // The prepared SELECT 1 ... LIMIT 1 of the base table's rows whose flagged columns equal
    // the bound values (in field order) or, where the flag in nulls is set too, are NULL.
    sqlite3_stmt *matchStatement(const SourceInfo &info, const std::vector<bool> &columns,
                                 const std::vector<bool> &nulls);

    // Bumped by every write; record sets compare it with their row caches' (rowsWrittenSince).
    quint64 generation() const { return m_generation; }
    // A change that may touch any row: every row cache is dropped.
    void touched();
    // A change of one row (inserted or updated through a record set) of the table numbered table.
    void rowWritten(int table, qint64 rowid);
    // The rows of table written after generation since, appended to rows; false when the
    // caches taken at since must be dropped whole (a wider change, or too many writes to list).
    bool rowsWrittenSince(quint64 since, int table, std::vector<qint64> *rows) const;
    // A number for a base table's name on this connection (letter case ignored).
    int tableId(const QString &baseTable);

private:
    enum class Shape : unsigned char { Insert, Update, Match };
    struct WriteKey {
        int table;
        Shape shape;
        std::vector<bool> columns;
        std::vector<bool> nulls;
        bool operator==(const WriteKey &o) const = default;
    };
    struct WriteKeyHash {
        size_t operator()(const WriteKey &k) const noexcept;
    };
    struct WrittenRow {
        quint64 generation = 0;
        int table = -1;
        qint64 rowid = 0;
    };
    static constexpr size_t kWrittenRows = 256;
    sqlite3_stmt *shapedStatement(WriteKey key, const QString &sql);

    Connection m_db;
    QString m_path;
    bool m_readOnly;
    FileIdentity m_file;       // the file the path named when it was opened
    bool m_exclusive = false;  // the journal's index in the connection's memory, shared by the program's opens
    int m_users = 1;           // those opens not closed yet
    int m_affected = 0;
    quint64 m_generation = 0;
    quint64 m_wideGeneration = 0;                      // the last change that was not one row's
    std::array<WrittenRow, kWrittenRows> m_written{};  // by generation modulo its size
    std::unordered_map<QString, Statement> m_statements;
    std::unordered_map<WriteKey, Statement, WriteKeyHash> m_writeStatements;
    quint64 m_writeStatementsEpoch = 0;
    QHash<QString, SourceInfoPtr> m_sources;
    QHash<QString, int> m_tableIds;
    void beginSoundness();
    void foundSound(const std::optional<CatalogueFiles> &from) const;
    void stampOnClose();
    CatalogueFiles filesNow() const;
    // The files are those of the file this connection opened.
    bool isOpened(const CatalogueFiles &files) const;
    mutable bool m_soundChecked = false;
    mutable std::shared_ptr<SoundMark> m_soundMark;
    bool m_stamps = false;                             // stamps hold on the file's file system
    mutable std::unique_ptr<BackgroundCheck> m_check;  // running since the open
    std::optional<CatalogueFiles> m_stamped;           // the state a stamp named at the open
    qint64 m_openVersion = 0;                          // dataVersion then
    mutable bool m_following = false;                  // own writes followed since a state found sound
    mutable qint64 m_soundVersion = 0;                 // dataVersion when it was found so
    mutable std::optional<TvError> m_damage;
};

// The busy timeout of new connections (setBusyTimeout).
int busyTimeout();

// Binds a value already in storage form (null, qint64, double, QString). With keep, a text is
// bound from its UTF-8 form held there without a copy: keep must outlive the statement's step.
void bindValue(sqlite3_stmt *s, int index, const QVariant &v, QByteArray *keep = nullptr);
// Reads a column as the field type's QVariant (null for NULL).
QVariant readValue(sqlite3_stmt *s, int column, int type);
// A stored date text (len bytes, not NUL-terminated) as the QVariant readValue gives for it.
QVariant dateValue(const char *text, int len);
// The value to store for a field (null, qint64, double or QString); throws TvError 3163 for a
// text longer than its field, 3421 for a value of the wrong kind, 6 for a number out of range.
QVariant storageValue(const QVariant &v, const FieldDef &field);
// Date and time as stored: "yyyy-MM-ddTHH:mm:ss"; a bare time of day on 1899-12-30.
QString dateText(const QDateTime &dt);

}  // namespace tv
