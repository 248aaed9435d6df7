// The connection: opening a catalogue file, its cached statements, transactions, the checks
// before a write, and the mapping of the engine's result codes to the program's errors.

#include "sqlitecatalogue.h"

#include "collation.h"
#include "criteria.h"
#include "guardvfs.h"
#include "privateindex.h"
#include "soundness.h"
#include "sqlitehandles.h"
#include "sqliterecordset.h"
#include "storeddate.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <sys/stat.h>

namespace tv {

// ---------------------------------------------------------------------------------------------
// Errors

namespace {

TvError replacedError(const QString &path)
{
    return TvError(err::kDatabaseNotFound,
                   QStringLiteral("The catalogue file '%1' was moved, replaced or deleted while it was open; "
                                  "nothing more is stored in it. Open the catalogue again.")
                       .arg(path));
}

}  // namespace

TvError sqliteError(sqlite3 *db, int rc, const QString &context)
{
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    auto text = [&](const QString &s) {
        return context.isEmpty() ? s : s + QStringLiteral(" (") + context + QLatin1Char(')');
    };
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
            return TvError(err::kDuplicate,
                           QStringLiteral("The changes you requested to the table were not successful because "
                                          "they would create duplicate values in the index, primary key, or "
                                          "relationship. Change the data in the field or fields that contain "
                                          "duplicate data, remove the index, or redefine the index to permit "
                                          "duplicate entries and try again."));
        if (ext == SQLITE_CONSTRAINT_FOREIGNKEY)
            return TvError(catalogue_err::kRelatedRecordRequired,
                           QStringLiteral("You cannot add or change a record because a related record is "
                                          "required in the lookup table."));
        return TvError(catalogue_err::kGeneric, text(msg));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return TvError(err::kDatabaseLocked,
                       text(QStringLiteral("Couldn't use the catalogue; it is currently locked by another "
                                           "program or process.")));
    case SQLITE_READONLY:
        return TvError(err::kNotUpdatable, text(QStringLiteral("Cannot update. Database or object is read-only.")));
    case SQLITE_CORRUPT:
        return TvError(err::kDatabaseCorrupt,
                       text(QStringLiteral("The catalogue file is damaged; repair and compact it.")));
    case SQLITE_NOTADB: return TvError(err::kNotADatabase, text(QStringLiteral("Unrecognized database format.")));
    case SQLITE_FULL: return TvError(err::kDiskFull, text(QStringLiteral("Disk full.")));
    case SQLITE_NOMEM: return TvError(err::kOutOfMemory, QStringLiteral("Out of memory"));
    case SQLITE_PERM:
    case SQLITE_AUTH: return TvError(err::kPermissionDenied, text(QStringLiteral("Permission denied")));
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
        // The file layer refused a write into the log of a file no longer under its name.
        if ((rc & 0xff) == SQLITE_IOERR && catalogueReplaced(db))
            return replacedError(QFile::decodeName(sqlite3_db_filename(db, "main")));
        const int sys = db ? sqlite3_system_errno(db) : 0;
        if (sys != 0) {
            const TvError e = errorFromErrno(sys);
            return TvError(e.number(), text(e.description()));
        }
        return TvError(rc == SQLITE_CANTOPEN ? err::kDatabaseNotFound : err::kDiskNotReady, text(msg));
    }
    default: return TvError(catalogue_err::kGeneric, text(msg));
    }
}

void throwSqlite(sqlite3 *db, int rc, const QString &context) { throw sqliteError(db, rc, context); }

// ---------------------------------------------------------------------------------------------
// Database

namespace {

int g_busyTimeoutMs = 3000;

// The open connections to catalogues in exclusive use, by absolute path: the program's further
// opens of such a catalogue share them.
QHash<QString, std::weak_ptr<SqliteDatabase>> &exclusiveConnections()
{
    static QHash<QString, std::weak_ptr<SqliteDatabase>> open;
    return open;
}

}  // namespace

void setBusyTimeout(int ms) { g_busyTimeoutMs = ms; }
int busyTimeout() { return g_busyTimeoutMs; }

std::shared_ptr<Database> Database::open(const QString &path, bool readOnly)
{
    return SqliteDatabase::open(path, readOnly);
}

std::shared_ptr<SqliteDatabase> SqliteDatabase::open(const QString &path, bool readOnly)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        throw TvError(err::kDatabaseNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    if (!fi.isFile())
        throw TvError(err::kNotADatabase, QStringLiteral("'%1' is not a catalogue file.").arg(path));
    if (!fi.isReadable())
        throw TvError(err::kPermissionDenied,
                      QStringLiteral("Permission denied: the catalogue '%1' cannot be read.").arg(path));
    bool ro = readOnly;
    if (!ro && !fi.isWritable())
        ro = true;  // a catalogue the user may not change is browsed, not refused
    const QString absolute = fi.absoluteFilePath();
    if (const std::shared_ptr<SqliteDatabase> shared = exclusiveConnections().value(absolute).lock();
        shared && shared->isOpen() && (ro || !shared->readOnly())) {
        shared->addUser();
        return shared;
    }
    bool exclusive = needsPrivateIndex(absolute);
    // A catalogue on a medium that cannot be written has no room for the journal's shared
    // index; read-only, it is then opened as a file that nobody changes.
    int lastRc = SQLITE_OK;
    auto attempt = [&](bool immutable) -> Connection {
        QByteArray name = path.toUtf8();
        // A read-only connection cannot keep the journal's index in its own memory (it must be
        // able to make the journal): in exclusive use it is opened for writing where the file
        // can be written, and refuses writes itself (query_only).
        const bool queryOnly = ro && exclusive && !immutable && fi.isWritable();
        int flags = (ro && !queryOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
        if (immutable) {
            name = QUrl::fromLocalFile(fi.absoluteFilePath()).toEncoded() + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
        Connection db;
        lastRc = Connection::tryOpen(name, flags, guardVfsName(), &db);
        if (lastRc != SQLITE_OK)
            throwSqlite(db, lastRc, path);
        try {
            // The journal's index in the connection's own memory: set before the first read,
            // which takes the file's exclusive lock and keeps it until the connection closes.
            if (exclusive)
                db.exec("PRAGMA locking_mode=EXCLUSIVE", path);
            if (queryOnly)
                db.exec("PRAGMA query_only=1", path);
            // Reading the schema tells a damaged or foreign file apart.
            bool hasData = false;
            {
                Query tables(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='tabData'", path);
                hasData = tables.next() && tables.integer(0) == 1;
            }
            if (!hasData)
                throw TvError(err::kNotADatabase,
                              QStringLiteral("'%1' is not a catalogue: it holds no table tabData.").arg(path));
            refuseForeignTriggers(db, path);
            if (!ro) {
                db.exec("PRAGMA journal_mode=WAL", path);
                db.exec("PRAGMA synchronous=NORMAL", path);
            }
            db.exec("PRAGMA foreign_keys=ON", path);
            registerCollation(db);
            registerDateFunction(db);
        } catch (const TvError &) {
            // What the engine answered (nothing, for a file it read but the program refuses), for
            // the way in to try next.
            const int rc = sqlite3_extended_errcode(db);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                lastRc = rc;
            throw;
        }
        return db;
    };
    const SqliteDatabase::FileIdentity opened = SqliteDatabase::fileIdentity(fi.absoluteFilePath());
    Connection db;
    try {
        db = attempt(false);
    } catch (const TvError &) {
        const int primary = lastRc & 0xff;
        if (!exclusive && sharedMemoryFailed(lastRc)) {
            // The file system cannot map the shared index (a FUSE mount with direct input
            // and output, some network shares).
            exclusive = true;
            db = attempt(false);
        } else {
            if (!ro || (primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY))
                throw;
            db = attempt(true);
        }
    }
    auto result = std::make_shared<SqliteDatabase>(std::move(db), fi.absoluteFilePath(), ro);
    if (exclusive) {
        rememberPrivateIndex(absolute);
        result->m_exclusive = true;
        exclusiveConnections().insert(absolute, result);
    }
    // The path named one file from before the connection opened it to after it first read it.
    if (!ro) {
        result->checkSameFile(opened);
        // With the journal's index in its own memory, no other connection can read the file
        // beside it: the check then runs before the first write.
        if (!exclusive)
            result->beginSoundness();
    }
    return result;
}

SqliteDatabase::SqliteDatabase(Connection db, QString path, bool ro)
    : m_db(std::move(db)), m_path(std::move(path)), m_readOnly(ro), m_file(fileIdentity(m_path))
{}

SqliteDatabase::FileIdentity SqliteDatabase::fileIdentity(const QString &path)
{
    // A failed stat gives the all-zero identity, which checkSameFile() counts as no file.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

void SqliteDatabase::checkSameFile() const { checkSameFile(m_file); }

void SqliteDatabase::checkSameFile(const FileIdentity &named) const
{
    // A connection that was open all along holds its lock on the file, so whole-file
    // operations of this program wait for it; what is checked here is a file moved, replaced
    // or deleted by something else, which would take the writes with it.
    if (named == FileIdentity() || fileIdentity(m_path) != named) {
        catalogueReplaced(m_db);  // the file layer's own check: the log leaves the path with it
        throw replacedError(m_path);
    }
}

SqliteDatabase::~SqliteDatabase()
{
    m_users = 1;  // the last holder went: closed whatever opens were not closed
    Close();
}

void SqliteDatabase::Close()
{
    if (!m_db)
        return;
    // A connection in exclusive use closes when the last of the program's opens of it closes.
    if (m_exclusive && --m_users > 0)
        return;
    m_statements.clear();
    m_writeStatements.clear();
    ++m_writeStatementsEpoch;
    m_sources.clear();
    if (!sqlite3_get_autocommit(m_db))
        m_db.execResult("ROLLBACK");
    m_check.reset();
    stampOnClose();
    m_db.close();
    m_soundMark.reset();
    touched();
}

void SqliteDatabase::checkOpen() const
{
    if (!m_db)
        throw TvError(3420, QStringLiteral("Object invalid or no longer set: the catalogue is closed."));
}

void SqliteDatabase::checkWritable() const
{
    checkOpen();
    if (m_readOnly)
        throw TvError(err::kNotUpdatable, QStringLiteral("Cannot update. Database or object is read-only."));
    if (sqlite3_get_autocommit(m_db))
        checkSameFile();
    requireSound();
}

CatalogueFiles SqliteDatabase::filesNow() const { return catalogueFilesOf(QFile::encodeName(m_path).toStdString()); }

bool SqliteDatabase::isOpened(const CatalogueFiles &files) const
{
    return files.file.exists && files.file.device == m_file.device && files.file.inode == m_file.inode;
}

void SqliteDatabase::beginSoundness()
{
    m_stamps = soundstamp::usable(m_path);
    if (SoundMark::held(m_path))
        return;  // requireSound takes the other connection's finding over
    const CatalogueFiles now = filesNow();
    if (m_stamps && isOpened(now) && soundstamp::matches(now)) {
        m_stamped = now;
        m_openVersion = dataVersion(m_db);
        return;
    }
    m_check = std::make_unique<BackgroundCheck>(m_path, m_stamps);
}

void SqliteDatabase::requireSound() const
{
    if (m_damage)
        throw *m_damage;
    if (m_soundChecked)
        return;
    if ((m_soundMark = SoundMark::held(m_path))) {
        m_soundChecked = true;
        m_check.reset();
        return;
    }
    // Damage such as a row missing from the unique index reads as a sound file, but writes
    // into it land where the index no longer guards (duplicate songs): the full check comes
    // before the first of them. A state found sound before counts only while the files are
    // still in it and no other connection committed since.
    if (m_stamped) {
        if (filesNow() == *m_stamped && dataVersion(m_db) == m_openVersion) {
            foundSound(m_stamped);
            return;
        }
    } else if (m_check) {
        const BackgroundCheck::Outcome o = m_check->outcome();
        const bool same = !o.failure && o.settled && isOpened(o.files) && m_check->noCommitSince()
                          && filesNow() == o.files;
        m_check.reset();
        if (!o.failure && !o.findings.isEmpty()) {
            m_damage = damageError(m_path, o.findings);
            throw *m_damage;
        }
        if (same) {
            foundSound(o.files);
            return;
        }
    }
    // The check here and now (the background one could not run, or the file changed since).
    bool settled = false;
    const CatalogueFiles before = settledFiles(m_path, &settled);
    try {
        checkTablesSound(m_db, m_path);
    } catch (const TvError &e) {
        if (e.number() == err::kDatabaseCorrupt)
            m_damage = e;
        throw;
    }
    foundSound(settled ? std::optional<CatalogueFiles>(before) : std::nullopt);
}

void SqliteDatabase::foundSound(const std::optional<CatalogueFiles> &from) const
{
    m_soundChecked = true;
    m_soundMark = SoundMark::make(m_path);
    if (m_stamps && from) {
        m_soundVersion = dataVersion(m_db);
        followOwnWrites(m_db, *from);
        m_following = true;
    }
}

void SqliteDatabase::stampOnClose()
{
    // The state the connection leaves is sound if it started from one found sound and nothing
    // but its own writes changed the files since: no other connection committed, and the files
    // were as its last write left them whenever it began the next.
    if (!m_following || m_damage)
        return;
    m_following = false;
    try {
        CatalogueFiles left;
        if (!onlyOwnWrites(m_db, &left) || dataVersion(m_db) != m_soundVersion)
            return;
        if (left.log.size != 0) {
            // A stamp names a file with an empty log: the log goes into the file first, if no
            // reader holds it back (not waited for).
            sqlite3_busy_timeout(m_db, 0);
            const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            sqlite3_busy_timeout(m_db, busyTimeout());
            if (rc != SQLITE_OK || !onlyOwnWrites(m_db, &left) || dataVersion(m_db) != m_soundVersion)
                return;
        }
        if (filesNow() != left || (m_stamped && left == *m_stamped))
            return;
        soundstamp::record(left);
    } catch (const TvError &) {
        // no stamp: the next open checks in full
    }
}

// The cache is keyed by the exact SQL text and owns what it returns. Ask for the statement at each
// use instead of keeping the pointer, since a later call may finalize any statement that is not
// being stepped.
sqlite3_stmt *SqliteDatabase::statement(const QString &sql)
{
    checkOpen();
    if (auto it = m_statements.find(sql); it != m_statements.end())
        return it->second;
    Statement s(m_db, sql.toUtf8(), QString(), true);
    // Keep the cache bounded: criteria texts make statements of their own. A statement being
    // stepped through (a caller's loop that asks for another statement inside) stays.
    if (m_statements.size() > 200)
        std::erase_if(m_statements, [](const auto &entry) { return !sqlite3_stmt_busy(entry.second); });
    return m_statements.emplace(sql, std::move(s)).first->second;
}

size_t SqliteDatabase::WriteKeyHash::operator()(const WriteKey &k) const noexcept
{
    const std::hash<std::vector<bool>> h;
    // The shape fills the lowest bits and the table number starts above them: table 1 with Match
    // gives 8 ^ 2 = 10. Collisions cost only time, as the key's equality compares every part.
    return h(k.columns) ^ (h(k.nulls) << 1) ^ (size_t(k.table) << 3) ^ size_t(k.shape);
}

sqlite3_stmt *SqliteDatabase::shapedStatement(WriteKey key, const QString &sql)
{
    Statement s(m_db, sql.toUtf8(), QString(), true);
    // Forms write a few sets of fields each; a bound keeps odd callers from filling memory.
    if (m_writeStatements.size() >= 64) {
        m_writeStatements.clear();
        ++m_writeStatementsEpoch;
    }
    return m_writeStatements.emplace(std::move(key), std::move(s)).first->second;
}

sqlite3_stmt *SqliteDatabase::writeStatement(const SourceInfo &info, bool insert, const std::vector<bool> &columns)
{
    checkOpen();
    WriteKey key{info.tableId, insert ? Shape::Insert : Shape::Update, columns, {}};
    if (auto it = m_writeStatements.find(key); it != m_writeStatements.end())
        return it->second;
    QStringList cols;
    for (size_t i = 0; i < columns.size() && i < size_t(info.baseColumns.size()); ++i)
        if (columns[i])
            cols << quoteName(info.baseColumns[qsizetype(i)]);
    QString sql;
    if (insert) {
        sql = QStringLiteral("INSERT INTO ") + quoteName(info.baseTable);
        if (cols.isEmpty()) {
            sql += QStringLiteral(" DEFAULT VALUES");
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            sql += QStringLiteral(" (%1) VALUES (%2)")
                       .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
    } else {
        for (QString &c : cols)
            c += QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                  .arg(quoteName(info.baseTable), cols.join(QStringLiteral(", ")));
    }
    return shapedStatement(std::move(key), sql);
}

sqlite3_stmt *SqliteDatabase::matchStatement(const SourceInfo &info, const std::vector<bool> &columns,
                                             const std::vector<bool> &nulls)
{
    checkOpen();
    WriteKey key{info.tableId, Shape::Match, columns, nulls};
    if (auto it = m_writeStatements.find(key); it != m_writeStatements.end())
        return it->second;
    QStringList where;
    for (size_t i = 0; i < columns.size() && i < size_t(info.baseColumns.size()); ++i)
        if (columns[i]) {
            QString column = quoteName(info.baseColumns[qsizetype(i)]);
            if (info.fields[qsizetype(i)].type == FieldType::Date)  // in whichever form it was written
                column = dateSql(column);
            where << column + (i < nulls.size() && nulls[i] ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
        }
    const QString sql = QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1")
                            .arg(quoteName(info.baseTable),
                                 where.isEmpty() ? QString()
                                                 : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    return shapedStatement(std::move(key), sql);
}

void SqliteDatabase::touched()
{
    ++m_generation;
    // Every cache taken at an earlier generation now falls below this mark, so rowsWrittenSince()
    // refuses it.
    m_wideGeneration = m_generation;
}

void SqliteDatabase::rowWritten(int table, qint64 rowid)
{
    ++m_generation;
    // The ring overwrites its oldest entry: generation 300 lands in slot 44, where generation 44
    // was.
    m_written[m_generation % kWrittenRows] = WrittenRow{m_generation, table, rowid};
}

bool SqliteDatabase::rowsWrittenSince(quint64 since, int table, std::vector<qint64> *rows) const
{
    // The ring holds 256 writes. With since 40 and the generation now 43, entries 41 to 43 are
    // read; at a distance of 257 the first needed entry has been overwritten.
    if (since < m_wideGeneration || m_generation - since > kWrittenRows)
        return false;
    for (quint64 g = since + 1; g <= m_generation; ++g) {
        const WrittenRow &w = m_written[g % kWrittenRows];
        // Confirms that the slot still belongs to this generation before its row is believed.
        if (w.generation != g)
            return false;
        if (w.table == table)
            rows->push_back(w.rowid);
    }
    return true;
}

int SqliteDatabase::tableId(const QString &baseTable)
{
    const QString key = baseTable.toLower();
    auto it = m_tableIds.constFind(key);
    if (it != m_tableIds.constEnd())
        return it.value();
    // Numbers run from 0 in order of first use. Taking the size as the next number works because
    // entries stay; removing one would hand out a number twice, and the cached write statements
    // are keyed by it.
    const int id = int(m_tableIds.size());
    m_tableIds.insert(key, id);
    return id;
}

void SqliteDatabase::exec(const char *sql)
{
    checkOpen();
    execSql(m_db, sql);
}

RecordsetPtr SqliteDatabase::OpenRecordset(const QString &source)
{
    checkOpen();
    SourceInfoPtr info = sourceInfo(source);
    // Needs the database to be owned by a shared_ptr already, as Database::open() arranges.
    auto self = std::static_pointer_cast<SqliteDatabase>(shared_from_this());
    return SqliteRecordset::openSource(self, info);
}

RecordsetPtr SqliteDatabase::openAppendOnly(const QString &source)
{
    checkOpen();
    SourceInfoPtr info = sourceInfo(source);
    return std::make_shared<SqliteRecordset>(std::static_pointer_cast<SqliteDatabase>(shared_from_this()), info,
                                             std::vector<qint64>());
}

void SqliteDatabase::Execute(const QString &statement)
{
    checkWritable();
    const DeleteStatement d = parseDelete(statement, [this](const QString &n) {
        SourceInfoPtr s = sourceInfo(n);
        if (s->isView && !s->editable)
            throw TvError(err::kNotUpdatable, QStringLiteral("Cannot delete from '%1'.").arg(n));
        return s;
    });
    QString sql = QStringLiteral("DELETE FROM ") + quoteName(d.table);
    if (!d.where.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + d.where.sql;
    Query s(this->statement(sql));
    for (int i = 0; i < d.where.binds.size(); ++i)
        bindValue(s, i + 1, d.where.binds[i]);
    stepDone(s);
    m_affected = sqlite3_changes(m_db);
    touched();
}

void SqliteDatabase::BeginTrans()
{
    checkOpen();
    if (m_readOnly) {
        // A plain BEGIN, because a read-only connection cannot take the write lock that BEGIN
        // IMMEDIATE asks for.
        exec("BEGIN");
        return;
    }
    // Both checks come before the lock is taken, so a failure leaves no transaction open, and the
    // full check of the tables does not hold other writers back.
    checkSameFile();
    requireSound();
    // The write lock is taken at the start: a second writer then waits for this one within
    // the busy timeout. A deferred transaction that read first and writes later fails at once
    // instead ("locked") when another connection wrote meanwhile, because its view of the file
    // is no longer the newest.
    exec("BEGIN IMMEDIATE");
}

void SqliteDatabase::CommitTrans()
{
    checkOpen();
    exec("COMMIT");
    touched();
}

void SqliteDatabase::Rollback()
{
    checkOpen();
    exec("ROLLBACK");
    // Rows cached during the transaction may show values that were just undone, so all caches go.
    // If the ROLLBACK itself fails, exec() throws and this is not reached.
    touched();
}

}  // namespace tv
