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


// "name\nsql" of every trigger on the catalogue's own tables in the file on db.
QSet<QString> triggersOnOwnTables(sqlite3 *db, const QString &context)
{
    QSet<QString> out;
    Query s(db,
            "SELECT name, coalesce(sql, '') FROM sqlite_master WHERE type = 'trigger'"
            " AND tbl_name COLLATE NOCASE IN ('tabData', 'tabStyle', 'tabClass')",
            context);
    while (s.next())
        out.insert(s.text(0) + QLatin1Char('\n') + s.text(1));
    return out;
}

// The triggers the schema of an empty catalogue makes on those tables, read once.
const QSet<QString> &schemaTriggers()
{
    static const QSet<QString> triggers = [] {
        Connection db;
        if (Connection::tryOpen(":memory:", SQLITE_OPEN_READWRITE, nullptr, &db) != SQLITE_OK)
            throw TvError(err::OutOfMemory, QStringLiteral("Out of memory"));
        db.exec(catalogueSchemaText());
        return triggersOnOwnTables(db, QString());
    }();
    return triggers;
}

// The first finding and how many others there are: the check can report a hundred lines, which
// no message can show.
QString summaryOf(const QStringList &findings)
{
    if (findings.size() == 1)
        return findings.first();
    return QStringLiteral("%1 (and %2 more)").arg(findings.first()).arg(findings.size() - 1);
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

QStringList integrityFindings(sqlite3 *db, const QString &context, int limit)
{
    QStringList views;
    {
        Query s(db, "SELECT name FROM sqlite_master WHERE type = 'view'", context);
        while (s.next())
            views << s.text(0);
    }
    // The engine lists every table of the schema for its check, a view with the root page 0;
    // a 0 first in that list (views are read last and come first) makes it a check of single
    // trees, which leaves out the free list and the pages no tree uses. So the views are
    // dropped for the check, in a transaction that is rolled back: the file is not changed.
    const bool hide = !views.isEmpty() && sqlite3_db_readonly(db, "main") == 0;
    const bool outer = sqlite3_get_autocommit(db) != 0;
    auto undo = [&] {
        if (!hide)
            return;
        if (outer) {
            execResult(db, "ROLLBACK");
        } else {
            execResult(db, "ROLLBACK TO tv_soundness");
            execResult(db, "RELEASE tv_soundness");
        }
    };
    QStringList out;
    try {
        if (hide) {
            // This takes the write lock, which is what the write after the check needs too: a
            // catalogue locked by another program is refused as any write to it is.
            execSql(db, outer ? "BEGIN" : "SAVEPOINT tv_soundness");
            for (const QString &view : std::as_const(views))
                execSql(db, (QStringLiteral("DROP VIEW ") + quoteName(view)).toUtf8().constData());
        }
        Query s(db, "PRAGMA integrity_check", context);
        // A finding may come as several lines under a heading that names the database.
        for (;;) {
            bool row = false;
            try {
                row = out.size() < limit && s.next();
            } catch (const TvError &e) {
                // the check itself ran into the damage it reports: its findings so far stand
                if (out.isEmpty() || e.number() != err::DatabaseCorrupt)
                    throw;
            }
            if (!row)
                break;
            for (const QString &line : s.text(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (out.size() < limit && line != QLatin1String("ok") && !line.startsWith(QLatin1String("*** in database ")))
                    out << line;
        }
    } catch (...) {
        undo();
        throw;
    }
    undo();
    return out;
}

void checkTablesSound(sqlite3 *db, const QString &path)
{
    // The check reports up to a hundred findings: the message gives the first and the count.
    const QStringList findings = integrityFindings(db, path, 100);
    if (!findings.isEmpty())
        throw sqliteError(nullptr, SQLITE_CORRUPT, path + QStringLiteral(": ") + summaryOf(findings));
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
