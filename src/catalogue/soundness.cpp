#include "soundness.h"

#include "sqlitecatalogue.h"
#include "sqlitehandles.h"

#include "platform/tverror.h"

#include <sqlite3.h>

#include <QFile>
#include <QSet>
#include <QStringList>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace tv {

namespace {

const char *const kOwnTables[] = {"tabData", "tabStyle", "tabClass", "tabVolumeNames"};

// "name\nsql" of every trigger on the catalogue's own tables in the file on db.
QSet<QString> triggersOnOwnTables(sqlite3 *db, const QString &context)
{
    QSet<QString> out;
    Statement s;
    int rc = Statement::tryPrepare(db,
                                   "SELECT name, coalesce(sql, '') FROM sqlite_master WHERE type = 'trigger'"
                                   " AND tbl_name COLLATE NOCASE IN ('tabData', 'tabStyle', 'tabClass')",
                                   &s);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            out.insert(columnText(s, 0) + QLatin1Char('\n') + columnText(s, 1));
    s = Statement();
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, context);
    return out;
}

// The triggers the schema of an empty catalogue makes on those tables, read once.
const QSet<QString> &schemaTriggers()
{
    static const QSet<QString> triggers = [] {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw TvError(err::OutOfMemory, QStringLiteral("Out of memory"));
        }
        const QByteArray schema = catalogueSchemaText().toUtf8();
        QSet<QString> out;
        try {
            execSql(db, schema.constData());
            out = triggersOnOwnTables(db, QString());
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
        return out;
    }();
    return triggers;
}

}  // namespace

void refuseForeignTriggers(sqlite3 *db, const QString &path)
{
    const QSet<QString> own = schemaTriggers();
    QStringList foreign;
    for (const QString &t : triggersOnOwnTables(db, path))
        if (!own.contains(t))
            foreign << t.section(QLatin1Char('\n'), 0, 0);
    if (foreign.isEmpty())
        return;
    foreign.sort();
    throw TvError(err::NotADatabase,
                  QStringLiteral("'%1' is not a catalogue of this program: its tables carry triggers it does not "
                                 "make (%2).")
                      .arg(path, foreign.join(QStringLiteral(", "))));
}

void checkTablesSound(sqlite3 *db, const QString &path)
{
    for (const char *table : kOwnTables) {
        if (sqlite3_table_column_metadata(db, "main", table, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            continue;   // a lookup table the file lacks has nothing to check
        const QByteArray sql = QByteArray("PRAGMA integrity_check(") + table + ')';
        Statement s;
        int rc = Statement::tryPrepare(db, sql, &s);
        QString finding;
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(s)) == SQLITE_ROW && finding.isEmpty()) {
                const QString line = columnText(s, 0);
                if (line != QLatin1String("ok"))
                    finding = line;
            }
        s = Statement();
        if (!finding.isEmpty())
            throw sqliteError(nullptr, SQLITE_CORRUPT, path + QStringLiteral(": ") + finding);
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc, path);
    }
}

namespace {

std::mutex marksLock;
// The marks alive, by file; weak, so that a mark goes with its last connection.
std::vector<std::pair<SoundMark::Identity, std::weak_ptr<SoundMark>>> &marks()
{
    static std::vector<std::pair<SoundMark::Identity, std::weak_ptr<SoundMark>>> m;
    return m;
}

bool identify(const QString &path, SoundMark::Identity *id)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = SoundMark::Identity(quint64(st.st_dev), quint64(st.st_ino));
    return true;
}

}  // namespace

std::shared_ptr<SoundMark> SoundMark::held(const QString &path)
{
    Identity id;
    if (!identify(path, &id))
        return nullptr;
    const std::lock_guard<std::mutex> lock(marksLock);
    for (const auto &m : marks())
        if (m.first == id)
            if (auto mark = m.second.lock())
                return mark;
    return nullptr;
}

std::shared_ptr<SoundMark> SoundMark::make(const QString &path)
{
    Identity id;
    if (!identify(path, &id))
        return nullptr;
    std::shared_ptr<SoundMark> mark(new SoundMark());
    const std::lock_guard<std::mutex> lock(marksLock);
    marks().emplace_back(id, mark);
    return mark;
}

SoundMark::~SoundMark()
{
    const std::lock_guard<std::mutex> lock(marksLock);
    auto &all = marks();
    std::erase_if(all, [](const auto &m) { return m.second.expired(); });
}

}  // namespace tv
