#include "soundness.h"

#include "sqlitecatalogue.h"
#include "sqlitehandles.h"

#include "platform/appname.h"
#include "platform/tverror.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <linux/magic.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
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
            throw TvError(err::kOutOfMemory, QStringLiteral("Out of memory"));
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
    throw TvError(err::kNotADatabase,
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
                if (out.isEmpty() || e.number() != err::kDatabaseCorrupt)
                    throw;
            }
            if (!row)
                break;
            for (const QString &line : s.text(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (out.size() < limit && line != QLatin1String("ok")
                    && !line.startsWith(QLatin1String("*** in database ")))
                    out << line;
        }
    } catch (...) {
        undo();
        throw;
    }
    undo();
    return out;
}

TvError damageError(const QString &path, const QStringList &findings)
{
    return sqliteError(nullptr, SQLITE_CORRUPT, path + QStringLiteral(": ") + summaryOf(findings));
}

void checkTablesSound(sqlite3 *db, const QString &path)
{
    // The check reports up to a hundred findings: the message gives the first and the count.
    const QStringList findings = integrityFindings(db, path, 100);
    if (!findings.isEmpty())
        throw damageError(path, findings);
}

namespace {

std::mutex g_marksLock;
// The marks alive, by file; weak, so that a mark goes with its last connection.
std::vector<std::pair<SoundMark::Identity, std::weak_ptr<SoundMark>>> &marks()
{
    static std::vector<std::pair<SoundMark::Identity, std::weak_ptr<SoundMark>>> m;
    return m;
}

// Device and inode name the file itself, so two paths to one file, such as a link and its target,
// share a mark.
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
    const std::lock_guard<std::mutex> lock(g_marksLock);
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
    const std::lock_guard<std::mutex> lock(g_marksLock);
    marks().emplace_back(id, mark);
    return mark;
}

SoundMark::~SoundMark()
{
    const std::lock_guard<std::mutex> lock(g_marksLock);
    auto &all = marks();
    std::erase_if(all, [](const auto &m) { return m.second.expired(); });
}

// ---------------------------------------------------------------------------------------------
// The check in the background

namespace {

quint32 be32(const std::string &page, size_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(page.data()) + at;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

qint64 pragmaValue(sqlite3 *db, const char *sql)
{
    Query q(db, sql);
    return q.next() ? q.integer(0) : 0;
}

// The free list and the pages no tree uses, on a connection that captured its reads from its
// opening on (capturePageReads) and is in a read transaction: what the engine's check leaves
// out through a read-only connection.
QStringList freeListFindings(sqlite3 *db, std::map<uint32_t, std::string> &pages, int limit)
{
    QStringList out;
    // The engine's own walk of the free list (with the schema's tree): it reads every trunk page.
    {
        Query s(db, "PRAGMA integrity_check(sqlite_master)");
        while (s.next())
            for (const QString &line : s.text(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (line != QLatin1String("ok") && !line.startsWith(QLatin1String("*** in database ")))
                    out << line;
    }
    capturePageReads(db, nullptr);
    if (!out.isEmpty())
        return out;
    const auto first = pages.find(1);
    if (first == pages.end() || first->second.size() < 100)
        throw TvError(catalogue_err::kGeneric, QStringLiteral("the free list could not be read"));
    const std::string &head = first->second;
    const size_t pageSize = head.size();
    const qint64 count = pragmaValue(db, "PRAGMA page_count");
    std::vector<unsigned char> use(size_t(count) + 1, 0);  // 1: in a tree, 2: free
    {
        Query s(db, "SELECT pageno FROM dbstat");
        while (s.next()) {
            const qint64 p = s.integer(0);
            if (p > 0 && p <= count)
                use[size_t(p)] |= 1;
        }
    }
    auto free = [&](quint32 p) {
        if (p == 0 || p > count) {
            out << QStringLiteral("Free-list page %1 lies outside the file").arg(p);
            return false;
        }
        if (use[p] & 1)
            out << QStringLiteral("Page %1 is on the free list and in use by a table or index").arg(p);
        else if (use[p] & 2)
            out << QStringLiteral("Page %1 is on the free list twice").arg(p);
        use[p] |= 2;
        return true;
    };
    quint32 trunk = be32(head, 32);
    for (qint64 trunks = 0; trunk != 0 && out.size() < limit; ++trunks) {
        if (trunks > count || !free(trunk))
            break;
        const auto t = pages.find(trunk);
        if (t == pages.end() || t->second.size() != pageSize)
            throw TvError(catalogue_err::kGeneric, QStringLiteral("the free list could not be read"));
        const quint32 leaves = std::min<quint32>(be32(t->second, 4), quint32(pageSize / 4 - 2));
        for (quint32 i = 0; i < leaves && out.size() < limit; ++i)
            free(be32(t->second, 8 + 4 * size_t(i)));
        trunk = be32(t->second, 0);
    }
    // Pointer-map pages of a file that vacuums itself belong to no tree; such a file is not
    // searched for pages no tree uses.
    if (pragmaValue(db, "PRAGMA auto_vacuum") == 0) {
        const qint64 lockPage = 0x40000000 / qint64(pageSize) + 1;
        for (qint64 p = 1; p <= count && out.size() < limit; ++p)
            if (use[size_t(p)] == 0 && p != lockPage)
                out << QStringLiteral("Page %1 is never used").arg(p);
    }
    return out;
}

}  // namespace

qint64 dataVersion(sqlite3 *db) { return pragmaValue(db, "PRAGMA data_version"); }

CatalogueFiles settledFiles(const QString &path, bool *settled)
{
    const std::string name = QFile::encodeName(path).toStdString();
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The clock first: a change after the files were read gets a change time no earlier.
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        const int64_t before = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        const CatalogueFiles files = catalogueFilesOf(name);
        if (files.file.ctimeNs < before && files.log.mtimeNs < before) {
            *settled = true;
            return files;
        }
        ::usleep(2000);
    }
    *settled = false;
    return catalogueFilesOf(name);
}

struct BackgroundCheck::Shared {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::atomic<bool> stop{false};
    Connection connection;
    Outcome outcome;
    qint64 version = 0;
    std::thread thread;
};

BackgroundCheck::BackgroundCheck(const QString &path, bool stamps) : m_shared(std::make_shared<Shared>())
{
    m_shared->thread = std::thread([shared = m_shared, path, stamps] {
        Outcome o;
        try {
            o.files = settledFiles(path, &o.settled);
            Connection c;
            const int rc = Connection::tryOpen(path.toUtf8(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                               guardVfsName(), &c);
            if (rc != SQLITE_OK)
                throwSqlite(c, rc, path);
            std::map<uint32_t, std::string> pages;
            capturePageReads(c, &pages);
            // The connection outlives the pages (noCommitSince): its reads stop going there
            // whichever way this ends.
            struct StopCapture {
                sqlite3 *db;
                ~StopCapture() { capturePageReads(db, nullptr); }
            } stopCapture{c};
            {
                const std::lock_guard<std::mutex> hold(shared->lock);
                if (shared->stop)
                    throw TvError(catalogue_err::kGeneric, QStringLiteral("stopped"));
                shared->connection = std::move(c);
            }
            sqlite3 *db = shared->connection;
            execSql(db, "BEGIN", path);
            shared->version = dataVersion(db);
            o.findings = freeListFindings(db, pages, 100);
            if (o.findings.isEmpty() && !shared->stop)
                o.findings = integrityFindings(db, path, 100);
            execResult(db, "COMMIT");
            if (shared->stop)
                throw TvError(catalogue_err::kGeneric, QStringLiteral("stopped"));
            if (stamps && o.findings.isEmpty() && o.settled && o.files.log.size == 0)
                soundstamp::record(o.files);
        } catch (const TvError &e) {
            o.failure = e;
        }
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->outcome = std::move(o);
        shared->done = true;
        shared->ended.notify_all();
    });
}

BackgroundCheck::~BackgroundCheck()
{
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->stop = true;
        if (m_shared->connection)
            sqlite3_interrupt(m_shared->connection);
    }
    m_shared->thread.join();
}

const BackgroundCheck::Outcome &BackgroundCheck::outcome()
{
    std::unique_lock<std::mutex> hold(m_shared->lock);
    m_shared->ended.wait(hold, [&] { return m_shared->done; });
    return m_shared->outcome;
}

bool BackgroundCheck::noCommitSince()
{
    outcome();
    try {
        return m_shared->connection && dataVersion(m_shared->connection) == m_shared->version;
    } catch (const TvError &) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Stamps of states found sound

namespace {

QString g_stampFolder;

QString stampFolder()
{
    if (!g_stampFolder.isEmpty())
        return g_stampFolder;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QLatin1Char('/') + kAppName + QStringLiteral("/sound");
}

QString stampPath(const FileState &file)
{
    return stampFolder() + QStringLiteral("/%1-%2").arg(file.device, 0, 16).arg(file.inode, 0, 16);
}

QByteArray stampText(const CatalogueFiles &state)
{
    const FileState &f = state.file;
    return QByteArrayLiteral("tuneVAULT32 sound stamp 1\n") + QByteArray::number(f.device) + ' '
           + QByteArray::number(f.inode) + ' ' + QByteArray::number(f.size) + ' ' + QByteArray::number(f.mtimeNs) + ' '
           + QByteArray::number(f.ctimeNs) + '\n';
}

}  // namespace

bool soundstamp::usable(const QString &path)
{
    struct statfs fs {};
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
    }
}

bool soundstamp::matches(const CatalogueFiles &now)
{
    if (!now.file.exists || now.log.size != 0)
        return false;
    QFile f(stampPath(now.file));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(4096) == stampText(now);
}

void soundstamp::record(const CatalogueFiles &state)
{
    if (!state.file.exists || state.log.size != 0)
        return;
    QDir().mkpath(stampFolder());
    QSaveFile f(stampPath(state.file));
    if (f.open(QIODevice::WriteOnly) && f.write(stampText(state)) >= 0)
        f.commit();
}

void soundstamp::setFolder(const QString &folder) { g_stampFolder = folder; }

}  // namespace tv
