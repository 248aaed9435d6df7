#include "guardvfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tv {

namespace {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    bool operator==(const Identity &o) const { return known && o.known && device == o.device && inode == o.inode; }
};

Identity identityOf(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

FileState fileStateOf(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true,
            uint64_t(st.st_dev),
            uint64_t(st.st_ino),
            int64_t(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The log's change time is left out (CatalogueFiles).
FileState logStateOf(const std::string &path)
{
    FileState log = fileStateOf(path + "-wal");
    log.ctimeNs = 0;
    return log;
}

struct GuardFile {
    sqlite3_file base;
    sqlite3_file *real;     // SQLite's own file, right after this
    struct MainFile *main;  // the log's catalogue file; null for other files
    bool isMain;
};

// What is kept for an open catalogue file (a connection's main database).
struct MainFile {
    const char *name;  // SQLite's name of it, the key its log is opened with
    std::string path;
    Identity opened;  // the catalogue file
    Identity wal;     // its log, once opened
    Identity shm;     // its shared index, once mapped
    std::atomic<bool> replaced{false};
    // Following the connection's own writes (followOwnWrites), on the connection's thread.
    bool following = false;
    bool foreign = false;      // the files changed between two of its writes
    int writeLocks = 0;        // write or checkpoint locks it holds
    bool fileWritten = false;  // one of them was the checkpoint's
    CatalogueFiles left;       // the state its last write left
    std::map<uint32_t, std::string> *capture = nullptr;
};

struct MainGuard {
    GuardFile file;
    MainFile main;
};

sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
std::mutex g_mutex;
std::vector<MainFile *> g_open;  // under g_mutex

sqlite3_file *realOf(sqlite3_file *f) { return reinterpret_cast<GuardFile *>(f)->real; }

// The path names another file now: its log and shared index leave the path if they are
// still this connection's, so that the file now under the name does not take them for its own.
void replaced(MainFile &m)
{
    if (m.replaced.exchange(true))
        return;
    const std::string wal = m.path + "-wal";
    const std::string shm = m.path + "-shm";
    if (m.wal.known && identityOf(wal) == m.wal)
        ::unlink(wal.c_str());
    if (m.shm.known && identityOf(shm) == m.shm)
        ::unlink(shm.c_str());
}

bool stillNamed(MainFile &m)
{
    if (m.replaced.load())
        return false;
    if (identityOf(m.path) == m.opened)
        return true;
    replaced(m);
    return false;
}

int guardClose(sqlite3_file *f)
{
    auto *g = reinterpret_cast<GuardFile *>(f);
    const int rc = g->real->pMethods ? g->real->pMethods->xClose(g->real) : SQLITE_OK;
    if (g->isMain) {
        MainFile *m = &reinterpret_cast<MainGuard *>(g)->main;
        {
            const std::lock_guard lock(g_mutex);
            std::erase(g_open, m);
        }
        m->~MainFile();
    }
    return rc;
}

uint32_t be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int guardRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 off)
{
    auto *g = reinterpret_cast<GuardFile *>(f);
    const int rc = g->real->pMethods->xRead(g->real, buf, n, off);
    MainFile *m = g->isMain ? &reinterpret_cast<MainGuard *>(g)->main : g->main;
    // Whole pages only: a page of the catalogue file lies at a multiple of the page size, a
    // page in the log after its frame's 24-byte header (which names the page) past the log's
    // 32-byte header.
    if (rc != SQLITE_OK || !m || !m->capture || n < 512 || (n & (n - 1)) != 0)
        return rc;
    uint32_t page = 0;
    if (g->isMain) {
        if (off % n == 0)
            page = uint32_t(off / n) + 1;
    } else if (off >= 56 && (off - 56) % (n + 24) == 0) {
        unsigned char head[4];
        if (g->real->pMethods->xRead(g->real, head, 4, off - 24) == SQLITE_OK)
            page = be32(head);
    }
    if (page != 0)
        (*m->capture)[page].assign(static_cast<const char *>(buf), size_t(n));
    return rc;
}

int guardWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 off)
{
    auto *g = reinterpret_cast<GuardFile *>(f);
    if (g->main && !stillNamed(*g->main))
        return SQLITE_IOERR_WRITE;
    return g->real->pMethods->xWrite(g->real, buf, n, off);
}

int guardTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    auto *g = reinterpret_cast<GuardFile *>(f);
    if (g->main && !stillNamed(*g->main))
        return SQLITE_IOERR_TRUNCATE;
    return g->real->pMethods->xTruncate(g->real, size);
}

int guardSync(sqlite3_file *f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int guardFileSize(sqlite3_file *f, sqlite3_int64 *size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int guardLock(sqlite3_file *f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int guardUnlock(sqlite3_file *f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int guardCheckReserved(sqlite3_file *f, int *out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int guardFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int guardSectorSize(sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int guardDevice(sqlite3_file *f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }

int guardShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    auto *g = reinterpret_cast<GuardFile *>(f);
    const int rc = g->real->pMethods->xShmMap(g->real, region, size, extend, out);
    if (rc == SQLITE_OK && g->isMain) {
        MainFile &m = reinterpret_cast<MainGuard *>(g)->main;
        if (!m.shm.known && !m.replaced.load())
            m.shm = identityOf(m.path + "-shm");
    }
    return rc;
}

int guardShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    auto *g = reinterpret_cast<GuardFile *>(f);
    const int rc = g->real->pMethods->xShmLock(g->real, offset, n, flags);
    // The log's write lock is slot 0, the checkpoint's slot 1 (recovery takes slot 1 and
    // more): every change of the files by the connection happens while it holds one of them,
    // and the catalogue file itself changes only under the checkpoint's.
    if (rc != SQLITE_OK || !g->isMain || !(flags & SQLITE_SHM_EXCLUSIVE) || offset > 1)
        return rc;
    MainFile &m = reinterpret_cast<MainGuard *>(g)->main;
    if (!m.following)
        return rc;
    const bool file = offset + n > 1;
    if (flags & SQLITE_SHM_LOCK) {
        if (m.writeLocks++ == 0)
            m.fileWritten = false;
        m.fileWritten = m.fileWritten || file;
        // Before the first lock the files must be as the last write left them; the catalogue
        // file is compared where the connection may write it (a change of it meanwhile shows
        // there, or at the stamp).
        if (!m.foreign) {
            const FileState log = logStateOf(m.path);
            if (!(log == m.left.log) || (file && !(fileStateOf(m.path) == m.left.file)))
                m.foreign = true;
        }
    } else if (m.writeLocks > 0 && --m.writeLocks == 0) {
        m.left.log = logStateOf(m.path);
        if (m.fileWritten)
            m.left.file = fileStateOf(m.path);
    }
    return rc;
}

void guardShmBarrier(sqlite3_file *f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }

int guardShmUnmap(sqlite3_file *f, int deleteFlag)
{
    auto *g = reinterpret_cast<GuardFile *>(f);
    // The index under the path is another file's once the catalogue was replaced.
    if (g->isMain && reinterpret_cast<MainGuard *>(g)->main.replaced.load())
        deleteFlag = 0;
    return g->real->pMethods->xShmUnmap(g->real, deleteFlag);
}

int guardFetch(sqlite3_file *f, sqlite3_int64 off, int n, void **out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), off, n, out);
}

int guardUnfetch(sqlite3_file *f, sqlite3_int64 off, void *p)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), off, p);
}

// The catalogue file a log belongs to: SQLite opens the log with a name that leads back to its
// catalogue file's own name.
MainFile *openMainFile(const char *name)
{
    for (MainFile *m : g_open)
        if (m->name == name)
            return m;
    for (MainFile *m : g_open)
        if (m->path == name)
            return m;
    return nullptr;
}

int guardOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    const bool isMain = (flags & SQLITE_OPEN_MAIN_DB) && name;
    auto *g = reinterpret_cast<GuardFile *>(f);
    g->base.pMethods = nullptr;
    g->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + sizeof(MainGuard));
    g->main = nullptr;
    g->isMain = false;
    const int rc = g_real->xOpen(g_real, name, g->real, flags, outFlags);
    if (rc != SQLITE_OK || !g->real->pMethods) {
        if (g->real->pMethods)
            g->real->pMethods->xClose(g->real);
        return rc;
    }
    if (isMain) {
        auto *mg = reinterpret_cast<MainGuard *>(g);
        MainFile *m = new (&mg->main) MainFile;
        m->name = name;
        m->path = name;
        m->opened = identityOf(m->path);
        g->isMain = true;
        const std::lock_guard lock(g_mutex);
        g_open.push_back(m);
    } else if ((flags & SQLITE_OPEN_WAL) && name) {
        const std::lock_guard lock(g_mutex);
        g->main = openMainFile(sqlite3_filename_database(name));
        if (g->main && !g->main->replaced.load())
            g->main->wal = identityOf(name);
    }
    g->base.pMethods = &g_methods;
    return SQLITE_OK;
}

int guardDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    // A connection whose catalogue was replaced removes its log only while the path's log is
    // still the one it had open.
    {
        const std::lock_guard lock(g_mutex);
        for (MainFile *m : g_open) {
            if (!m->replaced.load() || name != m->path + "-wal")
                continue;
            if (!(identityOf(name) == m->wal))
                return SQLITE_OK;
        }
    }
    return g_real->xDelete(g_real, name, syncDir);
}

int guardAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int guardFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}
void *guardDlOpen(sqlite3_vfs *, const char *name) { return g_real->xDlOpen(g_real, name); }
void guardDlError(sqlite3_vfs *, int n, char *out) { g_real->xDlError(g_real, n, out); }
void (*guardDlSym(sqlite3_vfs *, void *h, const char *sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void guardDlClose(sqlite3_vfs *, void *h) { g_real->xDlClose(g_real, h); }
int guardRandomness(sqlite3_vfs *, int n, char *out) { return g_real->xRandomness(g_real, n, out); }
int guardSleep(sqlite3_vfs *, int us) { return g_real->xSleep(g_real, us); }
int guardCurrentTime(sqlite3_vfs *, double *out) { return g_real->xCurrentTime(g_real, out); }
int guardLastError(sqlite3_vfs *, int n, char *out) { return g_real->xGetLastError(g_real, n, out); }
int guardCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out) { return g_real->xCurrentTimeInt64(g_real, out); }

void registerGuard()
{
    g_real = sqlite3_vfs_find(nullptr);
    g_methods = sqlite3_io_methods{};
    g_methods.iVersion = 3;
    g_methods.xClose = guardClose;
    g_methods.xRead = guardRead;
    g_methods.xWrite = guardWrite;
    g_methods.xTruncate = guardTruncate;
    g_methods.xSync = guardSync;
    g_methods.xFileSize = guardFileSize;
    g_methods.xLock = guardLock;
    g_methods.xUnlock = guardUnlock;
    g_methods.xCheckReservedLock = guardCheckReserved;
    g_methods.xFileControl = guardFileControl;
    g_methods.xSectorSize = guardSectorSize;
    g_methods.xDeviceCharacteristics = guardDevice;
    g_methods.xShmMap = guardShmMap;
    g_methods.xShmLock = guardShmLock;
    g_methods.xShmBarrier = guardShmBarrier;
    g_methods.xShmUnmap = guardShmUnmap;
    g_methods.xFetch = guardFetch;
    g_methods.xUnfetch = guardUnfetch;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = int(sizeof(MainGuard)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "tv-guard";
    g_vfs.xOpen = guardOpen;
    g_vfs.xDelete = guardDelete;
    g_vfs.xAccess = guardAccess;
    g_vfs.xFullPathname = guardFullPathname;
    g_vfs.xDlOpen = guardDlOpen;
    g_vfs.xDlError = guardDlError;
    g_vfs.xDlSym = guardDlSym;
    g_vfs.xDlClose = guardDlClose;
    g_vfs.xRandomness = guardRandomness;
    g_vfs.xSleep = guardSleep;
    g_vfs.xCurrentTime = guardCurrentTime;
    g_vfs.xGetLastError = guardLastError;
    g_vfs.xCurrentTimeInt64 = guardCurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 0);
}

MainFile *mainOf(sqlite3 *db)
{
    sqlite3_file *f = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f
        || f->pMethods != &g_methods)
        return nullptr;
    auto *g = reinterpret_cast<GuardFile *>(f);
    return g->isMain ? &reinterpret_cast<MainGuard *>(g)->main : nullptr;
}

}  // namespace

CatalogueFiles catalogueFilesOf(const std::string &path) { return {fileStateOf(path), logStateOf(path)}; }

void followOwnWrites(sqlite3 *db, const CatalogueFiles &from)
{
    if (MainFile *m = mainOf(db)) {
        m->following = true;
        m->foreign = false;
        m->writeLocks = 0;
        m->left = from;
    }
}

bool onlyOwnWrites(sqlite3 *db, CatalogueFiles *last)
{
    MainFile *m = mainOf(db);
    if (!m || !m->following || m->foreign || m->writeLocks != 0)
        return false;
    *last = m->left;
    return true;
}

void capturePageReads(sqlite3 *db, std::map<uint32_t, std::string> *pages)
{
    if (MainFile *m = mainOf(db))
        m->capture = pages;
}

const char *guardVfsName()
{
    static std::once_flag once;
    std::call_once(once, registerGuard);
    return g_vfs.zName;
}

bool catalogueReplaced(sqlite3 *db)
{
    MainFile *m = mainOf(db);
    return m && !stillNamed(*m);
}

}  // namespace tv
