#include "sqlitecatalogue.h"

#include "collation.h"
#include "criteria.h"
#include "soundness.h"
#include "sqliterecordset.h"
#include "storeddate.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace tv {

// ---------------------------------------------------------------------------------------------
// Errors

TvError sqliteError(sqlite3 *db, int rc, const QString &context)
{
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    auto text = [&](const QString &s) { return context.isEmpty() ? s : s + QStringLiteral(" (") + context + QLatin1Char(')'); };
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
            return TvError(err::Duplicate,
                           QStringLiteral("The changes you requested to the table were not successful because "
                                          "they would create duplicate values in the index, primary key, or "
                                          "relationship. Change the data in the field or fields that contain "
                                          "duplicate data, remove the index, or redefine the index to permit "
                                          "duplicate entries and try again."));
        if (ext == SQLITE_CONSTRAINT_FOREIGNKEY)
            return TvError(catalogue_err::RelatedRecordRequired,
                           QStringLiteral("You cannot add or change a record because a related record is "
                                          "required in the lookup table."));
        return TvError(catalogue_err::Generic, text(msg));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return TvError(err::DatabaseLocked,
                       text(QStringLiteral("Couldn't use the catalogue; it is currently locked by another "
                                           "program or process.")));
    case SQLITE_READONLY:
        return TvError(err::NotUpdatable,
                       text(QStringLiteral("Cannot update. Database or object is read-only.")));
    case SQLITE_CORRUPT:
        return TvError(err::DatabaseCorrupt,
                       text(QStringLiteral("The catalogue file is damaged; repair and compact it.")));
    case SQLITE_NOTADB:
        return TvError(err::NotADatabase, text(QStringLiteral("Unrecognized database format.")));
    case SQLITE_FULL:
        return TvError(err::DiskFull, text(QStringLiteral("Disk full.")));
    case SQLITE_NOMEM:
        return TvError(err::OutOfMemory, QStringLiteral("Out of memory"));
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return TvError(err::PermissionDenied, text(QStringLiteral("Permission denied")));
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
        const int sys = db ? sqlite3_system_errno(db) : 0;
        if (sys != 0) {
            const TvError e = errorFromErrno(sys);
            return TvError(e.number(), text(e.description()));
        }
        return TvError(rc == SQLITE_CANTOPEN ? err::DatabaseNotFound : err::DiskNotReady, text(msg));
    }
    default:
        return TvError(catalogue_err::Generic, text(msg));
    }
}

void throwSqlite(sqlite3 *db, int rc, const QString &context) { throw sqliteError(db, rc, context); }

StatementGuard::~StatementGuard()
{
    if (m_s) {
        sqlite3_reset(m_s);
        sqlite3_clear_bindings(m_s);
    }
}

// ---------------------------------------------------------------------------------------------
// Types and values

QString quoteName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void typeFromDeclared(const QString &declared, int *type, int *size)
{
    const QString d = declared.trimmed().toUpper();
    *size = 0;
    static const QRegularExpression sized(QStringLiteral("^\\w+\\s*\\(\\s*(\\d+)\\s*\\)"));
    const QString word = d.section(QRegularExpression(QStringLiteral("[\\s(]")), 0, 0);
    if (word == QLatin1String("BOOLEAN") || word == QLatin1String("BIT") || word == QLatin1String("YESNO"))
        *type = FieldType::Boolean;
    else if (word == QLatin1String("BYTE") || word == QLatin1String("TINYINT"))
        *type = FieldType::Byte;
    else if (word == QLatin1String("SMALLINT") || word == QLatin1String("SHORT"))
        *type = FieldType::Integer;
    else if (word == QLatin1String("INTEGER") || word == QLatin1String("INT") || word == QLatin1String("LONG"))
        *type = FieldType::Long;
    else if (word == QLatin1String("CURRENCY") || word == QLatin1String("MONEY"))
        *type = FieldType::Currency;
    else if (word == QLatin1String("REAL") || word == QLatin1String("SINGLE") || word == QLatin1String("FLOAT"))
        *type = FieldType::Single;
    else if (word == QLatin1String("DOUBLE") || word == QLatin1String("NUMERIC"))
        *type = FieldType::Double;
    else if (word == QLatin1String("DATETIME") || word == QLatin1String("DATE") || word == QLatin1String("TIME"))
        *type = FieldType::Date;
    else if (word == QLatin1String("MEMO") || word == QLatin1String("LONGTEXT") || word == QLatin1String("CLOB"))
        *type = FieldType::Memo;
    else {
        *type = FieldType::Text;
        const auto m = sized.match(d);
        if (m.hasMatch())
            *size = m.captured(1).toInt();
    }
}

QString dateText(const QDateTime &dt)
{
    // Written out by hand: the calendar's general formatter costs more than the rest of a save.
    const QDate d = dt.date();
    const QTime t = dt.time();
    const int year = d.year();
    if (!d.isValid() || !t.isValid() || year < 1 || year > 9999)
        return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    char out[19];
    auto put = [&out](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            out[i] = char('0' + value % 10);
    };
    put(0, year, 4);
    out[4] = '-';
    put(5, d.month(), 2);
    out[7] = '-';
    put(8, d.day(), 2);
    out[10] = 'T';
    put(11, t.hour(), 2);
    out[13] = ':';
    put(14, t.minute(), 2);
    out[16] = ':';
    put(17, t.second(), 2);
    return QString::fromLatin1(out, sizeof out);
}

QVariant dateValue(const char *t, int len)
{
    // The stored forms, read without the general parser (a fraction of a second goes to it).
    char c[kDateTextLength];
    if (t && len <= kDateTextLength && canonicalDate(std::string_view(t, size_t(len)), c)) {
        auto num = [&c](int at, int digits) {
            int v = 0;
            for (int i = at; i < at + digits; ++i)
                v = v * 10 + (c[i] - '0');
            return v;
        };
        const QDate d(num(0, 4), num(5, 2), num(8, 2));
        const QTime tm(num(11, 2), num(14, 2), num(17, 2));
        if (d.isValid() && tm.isValid())
            return QVariant(QDateTime(d, tm));
    }
    const QString text = QString::fromUtf8(t, len);
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid())
        return QVariant(dt);
    return QVariant(text);
}

QVariant readValue(sqlite3_stmt *s, int column, int type)
{
    const int st = sqlite3_column_type(s, column);
    if (st == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case FieldType::Boolean:
        return QVariant(sqlite3_column_int64(s, column) != 0);
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
        if (st == SQLITE_INTEGER)
            return QVariant(int(sqlite3_column_int64(s, column)));
        if (st == SQLITE_FLOAT)
            return QVariant(int(std::llround(sqlite3_column_double(s, column))));
        break;
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double:
        if (st == SQLITE_INTEGER || st == SQLITE_FLOAT)
            return QVariant(sqlite3_column_double(s, column));
        break;
    case FieldType::Date:
        return dateValue(reinterpret_cast<const char *>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
    default:
        break;
    }
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(s, column)));
}

void bindValue(sqlite3_stmt *s, int index, const QVariant &v, QByteArray *keep)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(s, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        sqlite3_bind_int64(s, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, index, v.toDouble());
        return;
    default:
        if (keep) {
            *keep = v.toString().toUtf8();
            sqlite3_bind_text(s, index, keep->constData(), int(keep->size()), SQLITE_STATIC);
        } else {
            const QByteArray u = v.toString().toUtf8();
            sqlite3_bind_text(s, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        return;
    }
}

namespace {

[[noreturn]] void conversionError(const FieldDef &f, const QVariant &v)
{
    throw TvError(catalogue_err::ConversionError,
                  QStringLiteral("Data type conversion error: '%1' does not fit the field '%2'.")
                      .arg(v.toString(), f.name));
}

bool toNumber(const QVariant &v, double *out)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        *out = v.toBool() ? -1 : 0;
        return true;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        *out = QLocale().toDouble(s, &ok);
        if (!ok)
            *out = QLocale::c().toDouble(s, &ok);
        return ok;
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return false;
    default: {
        bool ok = false;
        *out = v.toDouble(&ok);
        return ok;
    }
    }
}

}  // namespace

QVariant storageValue(const QVariant &v, const FieldDef &f)
{
    // An empty text is no value, in every kind of field (as a cleared bound box writes it).
    if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
        return QVariant();
    const bool emptyText = v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
    switch (f.type) {
    case FieldType::Boolean: {
        if (emptyText)
            return QVariant();
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("on"))
                return QVariant(qlonglong(1));
            if (s == QLatin1String("false") || s == QLatin1String("no") || s == QLatin1String("off"))
                return QVariant(qlonglong(0));
        }
        double d = 0;
        if (!toNumber(v, &d))
            conversionError(f, v);
        return QVariant(qlonglong(d != 0 ? 1 : 0));
    }
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long: {
        if (emptyText)
            return QVariant();
        double d = 0;
        if (!toNumber(v, &d) || !std::isfinite(d))
            conversionError(f, v);
        const double r = std::nearbyint(d);
        const double lo = f.type == FieldType::Byte ? 0 : (f.type == FieldType::Integer ? -32768 : -2147483648.0);
        const double hi = f.type == FieldType::Byte ? 255 : (f.type == FieldType::Integer ? 32767 : 2147483647.0);
        if (r < lo || r > hi)
            throw TvError(catalogue_err::Overflow,
                          QStringLiteral("Overflow: %1 does not fit the field '%2'.").arg(v.toString(), f.name));
        return QVariant(qlonglong(r));
    }
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double: {
        if (emptyText)
            return QVariant();
        double d = 0;
        if (!toNumber(v, &d) || !std::isfinite(d))
            conversionError(f, v);
        return QVariant(d);
    }
    case FieldType::Date: {
        if (emptyText)
            return QVariant();
        QDateTime dt;
        switch (v.typeId()) {
        case QMetaType::QDateTime:
            dt = v.toDateTime();
            break;
        case QMetaType::QDate:
            dt = QDateTime(v.toDate(), QTime(0, 0));
            break;
        case QMetaType::QTime:
            dt = QDateTime(QDate(1899, 12, 30), v.toTime());
            break;
        case QMetaType::QString:
            dt = readDateText(v.toString());
            break;
        default:
            break;
        }
        if (!dt.isValid())
            conversionError(f, v);
        return QVariant(dateText(dt));
    }
    default: {
        QString s;
        if (v.typeId() == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (v.typeId() == QMetaType::QDateTime)
            s = QLocale().toString(v.toDateTime(), QLocale::ShortFormat);
        else
            s = v.toString();
        // Characters, not UTF-16 units: a character outside the basic plane counts once.
        qsizetype length = s.size();
        if (f.size > 0 && length > f.size)
            for (const QChar c : std::as_const(s))
                if (c.isLowSurrogate())
                    --length;
        if (f.size > 0 && length > f.size)
            throw TvError(err::FieldTooLong,
                          QStringLiteral("The field '%1' is too small to accept the amount of data you "
                                         "attempted to add (%2 characters, at most %3).")
                              .arg(f.name)
                              .arg(length)
                              .arg(f.size));
        return QVariant(s);
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Database

namespace {

int busyTimeoutMs = 3000;

}  // namespace

void setBusyTimeout(int ms) { busyTimeoutMs = ms; }
int busyTimeout() { return busyTimeoutMs; }

std::shared_ptr<Database> Database::open(const QString &path, bool readOnly)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        throw TvError(err::DatabaseNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    if (!fi.isFile())
        throw TvError(err::NotADatabase, QStringLiteral("'%1' is not a catalogue file.").arg(path));
    if (!fi.isReadable())
        throw TvError(err::PermissionDenied,
                      QStringLiteral("Permission denied: the catalogue '%1' cannot be read.").arg(path));
    bool ro = readOnly;
    if (!ro && !fi.isWritable())
        ro = true;   // a catalogue the user may not change is browsed, not refused
    // A catalogue on a medium that cannot be written has no room for the journal's shared
    // index; read-only, it is then opened as a file that nobody changes.
    int lastRc = SQLITE_OK;
    auto attempt = [&](bool immutable) -> sqlite3 * {
        sqlite3 *db = nullptr;
        QByteArray name = path.toUtf8();
        int flags = (ro ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
        if (immutable) {
            name = QUrl::fromLocalFile(fi.absoluteFilePath()).toEncoded() + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
        int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
        lastRc = rc;
        if (rc != SQLITE_OK) {
            const TvError e = sqliteError(db, rc, path);
            sqlite3_close(db);
            throw e;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyTimeoutMs);
        try {
            auto run = [&](const char *sql) {
                char *msg = nullptr;
                const int r = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
                sqlite3_free(msg);
                lastRc = r;
                if (r != SQLITE_OK)
                    throwSqlite(db, r, path);
            };
            // Reading the schema tells a damaged or foreign file apart.
            sqlite3_stmt *s = nullptr;
            rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='tabData'",
                                    -1, &s, nullptr);
            lastRc = rc;
            if (rc != SQLITE_OK)
                throwSqlite(db, rc, path);
            rc = sqlite3_step(s);
            const bool hasData = rc == SQLITE_ROW && sqlite3_column_int(s, 0) == 1;
            sqlite3_finalize(s);
            if (rc != SQLITE_ROW) {
                lastRc = rc;
                throwSqlite(db, rc, path);
            }
            lastRc = SQLITE_OK;
            if (!hasData)
                throw TvError(err::NotADatabase,
                              QStringLiteral("'%1' is not a catalogue: it holds no table tabData.").arg(path));
            refuseForeignTriggers(db, path);
            if (!ro) {
                run("PRAGMA journal_mode=WAL");
                run("PRAGMA synchronous=NORMAL");
            }
            run("PRAGMA foreign_keys=ON");
            registerCollation(db);
            registerDateFunction(db);
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
        return db;
    };
    const SqliteDatabase::FileIdentity opened = SqliteDatabase::fileIdentity(fi.absoluteFilePath());
    sqlite3 *db = nullptr;
    try {
        db = attempt(false);
    } catch (const TvError &) {
        const int primary = lastRc & 0xff;
        if (!ro || (primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY))
            throw;
        db = attempt(true);
    }
    auto result = std::make_shared<SqliteDatabase>(db, fi.absoluteFilePath(), ro);
    // The path named one file from before the connection opened it to after it first read it.
    if (!ro)
        result->checkSameFile(opened);
    return result;
}

SqliteDatabase::SqliteDatabase(sqlite3 *db, QString path, bool ro)
    : m_db(db), m_path(std::move(path)), m_readOnly(ro), m_file(fileIdentity(m_path))
{
}

SqliteDatabase::FileIdentity SqliteDatabase::fileIdentity(const QString &path)
{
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
    if (named == FileIdentity() || fileIdentity(m_path) != named)
        throw TvError(err::DatabaseNotFound,
                      QStringLiteral("The catalogue file '%1' was moved, replaced or deleted while it was open; "
                                     "nothing more is stored in it. Open the catalogue again.")
                          .arg(m_path));
}

SqliteDatabase::~SqliteDatabase() { Close(); }

void SqliteDatabase::Close()
{
    if (!m_db)
        return;
    for (sqlite3_stmt *s : std::as_const(m_statements))
        sqlite3_finalize(s);
    m_statements.clear();
    for (const auto &w : m_writeStatements)
        sqlite3_finalize(w.second);
    m_writeStatements.clear();
    m_sources.clear();
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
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
        throw TvError(err::NotUpdatable, QStringLiteral("Cannot update. Database or object is read-only."));
    if (sqlite3_get_autocommit(m_db))
        checkSameFile();
    requireSound();
}

void SqliteDatabase::requireSound() const
{
    if (m_damage)
        throw *m_damage;
    if (m_soundChecked)
        return;
    if ((m_soundMark = SoundMark::held(m_path))) {
        m_soundChecked = true;
        return;
    }
    // Damage such as a row missing from the unique index reads as a sound file, but writes
    // into it land where the index no longer guards (duplicate songs): the full check comes
    // before the first of them. It reads every page, so it waits for a write, not for the open.
    try {
        checkTablesSound(m_db, m_path);
    } catch (const TvError &e) {
        if (e.number() == err::DatabaseCorrupt)
            m_damage = e;
        throw;
    }
    m_soundChecked = true;
    m_soundMark = SoundMark::make(m_path);
}

sqlite3_stmt *SqliteDatabase::statement(const QString &sql)
{
    checkOpen();
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd())
        return it.value();
    sqlite3_stmt *s = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(m_db, rc);
    // Keep the cache bounded: criteria texts make statements of their own.
    if (m_statements.size() > 200) {
        for (sqlite3_stmt *old : std::as_const(m_statements))
            sqlite3_finalize(old);
        m_statements.clear();
    }
    m_statements.insert(sql, s);
    return s;
}

size_t SqliteDatabase::WriteKeyHash::operator()(const WriteKey &k) const noexcept
{
    const std::hash<std::vector<bool>> h;
    return h(k.columns) ^ (h(k.nulls) << 1) ^ (size_t(k.table) << 3) ^ size_t(k.shape);
}

sqlite3_stmt *SqliteDatabase::shapedStatement(WriteKey key, const QString &sql)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(m_db, rc);
    // Forms write a few sets of fields each; a bound keeps odd callers from filling memory.
    if (m_writeStatements.size() >= 64) {
        for (const auto &w : m_writeStatements)
            sqlite3_finalize(w.second);
        m_writeStatements.clear();
    }
    m_writeStatements.emplace(std::move(key), s);
    return s;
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
            sql += QStringLiteral(" (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
    } else {
        for (QString &c : cols)
            c += QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(quoteName(info.baseTable), cols.join(QStringLiteral(", ")));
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
            if (info.fields[qsizetype(i)].type == FieldType::Date)   // in whichever form it was written
                column = dateSql(column);
            where << column + (i < nulls.size() && nulls[i] ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
        }
    const QString sql = QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1")
                            .arg(quoteName(info.baseTable),
                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    return shapedStatement(std::move(key), sql);
}

void SqliteDatabase::touched()
{
    ++m_generation;
    m_wideGeneration = m_generation;
}

void SqliteDatabase::rowWritten(int table, qint64 rowid)
{
    ++m_generation;
    m_written[m_generation % kWrittenRows] = WrittenRow{m_generation, table, rowid};
}

bool SqliteDatabase::rowsWrittenSince(quint64 since, int table, std::vector<qint64> *rows) const
{
    if (since < m_wideGeneration || m_generation - since > kWrittenRows)
        return false;
    for (quint64 g = since + 1; g <= m_generation; ++g) {
        const WrittenRow &w = m_written[g % kWrittenRows];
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
    const int id = int(m_tableIds.size());
    m_tableIds.insert(key, id);
    return id;
}

void SqliteDatabase::exec(const char *sql)
{
    checkOpen();
    char *msg = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK)
        throwSqlite(m_db, rc);
}

SourceInfoPtr SqliteDatabase::sourceInfo(const QString &name)
{
    checkOpen();
    const QString key = name.toLower();
    if (auto it = m_sources.constFind(key); it != m_sources.constEnd())
        return it.value();

    StatementGuard find(statement(QStringLiteral(
        "SELECT type, name FROM sqlite_master WHERE (type='table' OR type='view') AND name = ? COLLATE NOCASE")));
    bindValue(find, 1, name);
    int rc = sqlite3_step(find);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            throwSqlite(m_db, rc);
        throw TvError(err::ItemNotFound,
                      QStringLiteral("The catalogue holds no table or query named '%1'.").arg(name));
    }
    auto info = std::make_shared<SourceInfo>();
    info->isView = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(find, 0))) == QLatin1String("view");
    info->name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(find, 1)));

    // Columns, their declared types and, for a view, the table and column each comes from.
    sqlite3_stmt *probe = nullptr;
    const QByteArray probeSql = (QStringLiteral("SELECT * FROM ") + quoteName(info->name)).toUtf8();
    rc = sqlite3_prepare_v2(m_db, probeSql.constData(), -1, &probe, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(m_db, rc);
    QString base;
    bool oneTable = true;
    const int n = sqlite3_column_count(probe);
    QList<FieldDef> fields;
    QStringList baseCols;
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        f.name = QString::fromUtf8(sqlite3_column_name(probe, i));
        const char *decl = sqlite3_column_decltype(probe, i);
        typeFromDeclared(QString::fromUtf8(decl ? decl : ""), &f.type, &f.size);
        const char *tbl = sqlite3_column_table_name(probe, i);
        const char *origin = sqlite3_column_origin_name(probe, i);
        const QString t = QString::fromUtf8(tbl ? tbl : "");
        if (!tbl || !origin)
            oneTable = false;
        else if (base.isEmpty())
            base = t;
        else if (base != t)
            oneTable = false;
        baseCols << QString::fromUtf8(origin ? origin : sqlite3_column_name(probe, i));
        fields << f;
    }
    sqlite3_finalize(probe);
    info->baseTable = info->isView ? base : info->name;
    if (info->isView && (!oneTable || base.isEmpty()))
        info->editable = false;

    // The base table's row id alias (INTEGER PRIMARY KEY), which is engine-assigned.
    QString rowidAlias;
    if (!info->baseTable.isEmpty()) {
        sqlite3_stmt *ti = nullptr;
        const QByteArray tiSql = (QStringLiteral("PRAGMA table_info(") + quoteName(info->baseTable) + QLatin1Char(')')).toUtf8();
        if (sqlite3_prepare_v2(m_db, tiSql.constData(), -1, &ti, nullptr) == SQLITE_OK) {
            int pkCount = 0;
            QString pkName, pkType;
            while (sqlite3_step(ti) == SQLITE_ROW) {
                if (sqlite3_column_int(ti, 5) > 0) {
                    ++pkCount;
                    pkName = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(ti, 1)));
                    pkType = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(ti, 2)));
                }
            }
            sqlite3_finalize(ti);
            if (pkCount == 1 && pkType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                rowidAlias = pkName;
        }
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (!rowidAlias.isEmpty() && baseCols[i].compare(rowidAlias, Qt::CaseInsensitive) == 0) {
            fields[i].autoIncrement = true;
            fields[i].updatable = false;
        }
        if (!info->editable)
            fields[i].updatable = false;
    }
    if (info->isView) {
        int aliasCol = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].autoIncrement)
                aliasCol = i;
        if (aliasCol < 0) {
            // Rows of a view without the row id cannot be told apart: read only, in view order.
            info->editable = false;
            for (auto &f : fields)
                f.updatable = false;
            info->keyColumn = QString();
        } else {
            info->keyColumn = fields[aliasCol].name;
        }
    } else {
        info->keyColumn = QStringLiteral("rowid");
    }
    QStringList quoted;
    for (const QString &c : std::as_const(baseCols))
        quoted << quoteName(c);
    info->tableId = tableId(info->baseTable);
    if (info->editable && !info->baseTable.isEmpty()) {
        // Anything that lets a write of one row change others keeps whole-cache drops.
        StatementGuard wide(statement(QStringLiteral(
            "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)"
            " + (SELECT count(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) f"
            "    WHERE m.type = 'table' AND f.\"table\" = ?1 COLLATE NOCASE)"
            " + (SELECT count(*) FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE"
            "    AND instr(upper(sql), 'REPLACE') > 0)")));
        bindValue(wide, 1, info->baseTable);
        rc = sqlite3_step(wide);
        if (rc != SQLITE_ROW)
            throwSqlite(m_db, rc);
        info->singleRowWrites = sqlite3_column_int(wide, 0) == 0;
    }
    info->fields = fields;
    info->baseColumns = baseCols;
    info->selectList = quoted.join(QStringLiteral(", "));
    info->rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(info->selectList, quoteName(info->baseTable));
    if (info->isView && !info->keyColumn.isEmpty())
        info->keySql = QStringLiteral("SELECT %1 FROM %2").arg(quoteName(info->keyColumn), quoteName(info->name));
    else if (!info->isView)
        info->keySql = QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(quoteName(info->name));
    if (info->isView && info->keyColumn.isEmpty())
        throw TvError(err::NotUpdatable,
                      QStringLiteral("The query '%1' cannot be opened as a record set.").arg(info->name));
    m_sources.insert(key, info);
    return info;
}

RecordsetPtr SqliteDatabase::OpenRecordset(const QString &source)
{
    checkOpen();
    SourceInfoPtr info = sourceInfo(source);
    auto self = std::static_pointer_cast<SqliteDatabase>(shared_from_this());
    return SqliteRecordset::openSource(self, info);
}

void SqliteDatabase::Execute(const QString &statement)
{
    checkWritable();
    const DeleteStatement d = parseDelete(statement, [this](const QString &n) {
        SourceInfoPtr s = sourceInfo(n);
        if (s->isView && !s->editable)
            throw TvError(err::NotUpdatable, QStringLiteral("Cannot delete from '%1'.").arg(n));
        return s;
    });
    QString sql = QStringLiteral("DELETE FROM ") + quoteName(d.table);
    if (!d.where.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + d.where.sql;
    StatementGuard s(this->statement(sql));
    for (int i = 0; i < d.where.binds.size(); ++i)
        bindValue(s, i + 1, d.where.binds[i]);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        throwSqlite(m_db, rc);
    m_affected = sqlite3_changes(m_db);
    touched();
}

TableDef SqliteDatabase::TableDefs(const QString &name) const
{
    auto *self = const_cast<SqliteDatabase *>(this);
    const SourceInfoPtr info = self->sourceInfo(name);
    TableDef def;
    def.Name = info->name;
    def.Fields = info->fields;
    if (info->isView)
        return def;
    for (const FieldDef &f : info->fields)
        if (f.autoIncrement) {
            IndexDef pk;
            pk.Name = QStringLiteral("PrimaryKey");
            pk.Primary = true;
            pk.Unique = true;
            pk.Fields << f.name;
            def.Indexes << pk;
        }
    StatementGuard list(self->statement(QStringLiteral(
        "SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY name")));
    bindValue(list, 1, info->name);
    while (sqlite3_step(list) == SQLITE_ROW) {
        IndexDef ix;
        ix.Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
        ix.Unique = sqlite3_column_int(list, 1) != 0;
        ix.Primary = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 2))) == QLatin1String("pk");
        StatementGuard cols(self->statement(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno")));
        bindValue(cols, 1, ix.Name);
        while (sqlite3_step(cols) == SQLITE_ROW)
            ix.Fields << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(cols, 0)));
        def.Indexes << ix;
    }
    return def;
}

void SqliteDatabase::BeginTrans()
{
    checkOpen();
    if (m_readOnly) {
        exec("BEGIN");
        return;
    }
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
    touched();
}

}  // namespace tv
