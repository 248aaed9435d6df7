#include "filesystem.h"

#include "fd.h"
#include "tverror.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <ctime>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <climits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tv {

namespace {

// A plain file at native (relative to dirFd; AT_FDCWD: a path), links followed.
bool statPlainFile(const QByteArray &native, struct stat *st, int dirFd = AT_FDCWD)
{
    return ::fstatat(dirFd, native.constData(), st, 0) == 0 && S_ISREG(st->st_mode);
}

}  // namespace

// Folder listings remembered for the companion lookup: a scan asks once per song, and most
// songs have no companion, so reading the folder each time would cost a listing per song. A
// listing is trusted while the folder's identity and change times are those it was taken at;
// a folder changed within the last seconds is listed again each time, because its time stamps
// may not yet tell a later change apart (they are coarser than the changes they record). The
// listings are the process's, shared by its threads (a run and its read-ahead workers list a
// folder once between them).
struct FolderListing {
    QByteArray folder;
    FileStamp stamp;  // of the folder when it was listed
    // The names as the folder gave them, folded at the first lookup (by whichever thread
    // asks first, not by the one that listed).
    QList<QByteArray> names;
    mutable std::once_flag foldOnce;
    mutable QHash<QString, QString> byFoldedName;  // case-folded name -> name as written on disk
    QString find(const QString &folded) const;
};

namespace {

using ListingPtr = std::shared_ptr<const FolderListing>;

constexpr int kCachedFolders = 16;

std::mutex g_listingsMutex;
std::vector<ListingPtr> g_listings;  // under g_listingsMutex
int g_nextSlot = 0;

bool matches(const FolderListing &l, const QByteArray &folder, const FileStamp &st)
{
    return l.stamp.device == st.device && l.stamp.inode == st.inode && l.stamp.mtimeSec == st.mtimeSec
           && l.stamp.mtimeNsec == st.mtimeNsec && l.stamp.ctimeSec == st.ctimeSec && l.stamp.ctimeNsec == st.ctimeNsec
           && l.folder == folder;
}

void addName(FolderListing *out, const QString &name)
{
    const QString folded = name.toCaseFolded();
    auto it = out->byFoldedName.find(folded);
    if (it == out->byFoldedName.end())
        out->byFoldedName.insert(folded, name);
    else if (name < it.value())
        it.value() = name;  // several spellings: the same one every time
}

}  // namespace

QString FolderListing::find(const QString &folded) const
{
    std::call_once(foldOnce, [this] {
        for (const QByteArray &n : names)
            if (!n.startsWith('.'))  // hidden names (and "." / "..") are never found
                addName(const_cast<FolderListing *>(this), QFile::decodeName(n));
    });
    return byFoldedName.value(folded);
}

namespace {

bool readListing(const QByteArray &folder, FolderListing *out)
{
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return false;
    while (const struct dirent *e = ::readdir(d))
        if (e->d_name[0] != '.')
            out->names.append(QByteArray(e->d_name));
    ::closedir(d);
    return true;
}

// Keeps a listing taken at listedAt when its folder had settled by then.
void remember(std::shared_ptr<FolderListing> kept, qint64 listedAt)
{
    if (!listingSettled(kept->stamp, listedAt))
        return;
    std::lock_guard lock(g_listingsMutex);
    // One listing of a folder: a newer one takes the place of the one before.
    for (ListingPtr &l : g_listings)
        if (l->folder == kept->folder) {
            l = std::move(kept);
            return;
        }
    if (int(g_listings.size()) < kCachedFolders) {
        g_listings.push_back(std::move(kept));
    } else {
        g_listings[size_t(g_nextSlot)] = std::move(kept);
        g_nextSlot = (g_nextSlot + 1) % kCachedFolders;
    }
}

// The listing remembered for folder: with st, only one taken at that stamp.
ListingPtr rememberedListing(const QByteArray &folder, const FileStamp *st)
{
    std::lock_guard lock(g_listingsMutex);
    for (const ListingPtr &l : g_listings)
        if (l->folder == folder && (!st || matches(*l, folder, *st)))
            return l;
    return nullptr;
}

qint64 nowSeconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec);
}

// The name in folder that equals wanted but for letter case (of several, the first in
// code-point order); *stamp the folder's stamp the answer holds for. With trustListing a
// listing remembered answers without the folder being looked up again.
QString findInFolder(const QByteArray &folder, const QString &wanted, bool trustListing,
                     std::optional<FileStamp> *stamp)
{
    const QString folded = wanted.toCaseFolded();
    if (trustListing) {
        if (const ListingPtr l = rememberedListing(folder, nullptr)) {
            *stamp = l->stamp;
            return l->find(folded);
        }
    }
    struct stat st;
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString();
    const FileStamp now = stampFromStat(st);
    *stamp = now;
    if (const ListingPtr l = rememberedListing(folder, &now))
        return l->find(folded);
    const qint64 listedAt = nowSeconds();
    auto kept = std::make_shared<FolderListing>();
    kept->folder = folder;
    kept->stamp = now;
    if (!readListing(folder, kept.get()))
        return QString();
    QString found = kept->find(folded);
    remember(std::move(kept), listedAt);
    return found;
}

}  // namespace

bool isHiddenName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.size() > slash + 1 && path.at(slash + 1) == QLatin1Char('.');
}

bool FileExists(const QString &path)
{
    if (path.isEmpty() || isHiddenName(path))
        return false;
    struct stat st;
    return statPlainFile(QFile::encodeName(path), &st);
}

namespace {

// A lookup that fails for another reason than an absent file, which the caller tells.
bool lookupHasReason(int e) { return e == ENAMETOOLONG || e == ELOOP || e == EIO; }

}  // namespace

FileLookup lookUpFile(const QString &path)
{
    FileLookup result;
    if (path.isEmpty() || isHiddenName(path))
        return result;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (lookupHasReason(errno))
            result.failure = errorFromErrno(errno).description();
        return result;
    }
    result.found = S_ISREG(st.st_mode);
    return result;
}

QString lyricsCompanionName(const QString &songPath)
{
    const qsizetype slash = songPath.lastIndexOf(QLatin1Char('/'));
    if (songPath.isEmpty() || slash == songPath.size() - 1)
        return QString();
    const qsizetype dot = songPath.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return songPath.left(dot + 1) + QLatin1String("TXT");
    return songPath + QLatin1String(".TXT");
}

CompanionLookup lookUpLyricsCompanion(const QString &songPath, bool trustListing)
{
    CompanionLookup result;
    const QString name = lyricsCompanionName(songPath);
    if (name.isEmpty())
        return result;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : name.left(slash);
    const QString onDisk = findInFolder(QFile::encodeName(folder), name.mid(slash + 1), trustListing,
                                        &result.folderStamp);
    if (onDisk.isEmpty())
        return result;
    const QString candidate = slash < 0 ? onDisk : name.left(slash + 1) + onDisk;
    if (FileExists(candidate))
        result.companion = candidate;
    return result;
}

CompanionLookup lookUpLyricsCompanionIn(const FolderHandle &folder, const QString &songPath)
{
    const qsizetype slash = songPath.lastIndexOf(QLatin1Char('/'));
    if (!folder.isOpen() || slash < 0 || slash == songPath.size() - 1)
        return lookUpLyricsCompanion(songPath, true);
    ListingPtr listing;
    {
        std::lock_guard lock(folder.m_listingMutex);
        if (!folder.m_listing)
            folder.m_listing = rememberedListing(QFile::encodeName(folder.path()), nullptr);
        listing = folder.m_listing;
    }
    if (!listing)
        return lookUpLyricsCompanion(songPath, true);
    const QString name = lyricsCompanionName(songPath).mid(slash + 1);
    CompanionLookup result;
    result.folderStamp = listing->stamp;
    const QString onDisk = listing->find(name.toCaseFolded());
    struct stat st;
    if (!onDisk.isEmpty() && statPlainFile(QFile::encodeName(onDisk), &st, folder.fd()))
        result.companion = songPath.left(slash + 1) + onDisk;
    return result;
}

QString findLyricsCompanion(const QString &songPath) { return lookUpLyricsCompanion(songPath, false).companion; }

void rememberFolderListing(const QString &folder, const FileStamp &stamp, qint64 listedAtSec, QList<QByteArray> names)
{
    auto fresh = std::make_shared<FolderListing>();
    fresh->folder = QFile::encodeName(folder);
    fresh->stamp = stamp;
    fresh->names = std::move(names);
    remember(std::move(fresh), listedAtSec);
}

void clearLyricsCompanionCache()
{
    std::lock_guard lock(g_listingsMutex);
    g_listings.clear();
    g_nextSlot = 0;
}

namespace {

// Opens native (relative to dirFd) for reading; the descriptor, or throws the mapped error.
int openForReading(const QByteArray &native, int dirFd = AT_FDCWD)
{
    // Not blocking: a pipe that took the place of a song must not stall the read.
    int fd = -1;
    do
        fd = ::openat(dirFd, native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);  // a signal (Ctrl+C asking the walk to stop) is no failure
    if (fd < 0)
        throw errorFromErrno(errno);
    return fd;
}

// The local date and time of a time stamp, with the offset from UTC in force then. Asks the
// C library directly: its local time conversion keeps what it read of the zone, where the
// usual way looks at the zone file again for every stamp.
QDateTime localStamp(time_t secs)
{
    struct tm tm;
    if (!::localtime_r(&secs, &tm))
        return QDateTime::fromSecsSinceEpoch(secs);
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, qMin(tm.tm_sec, 59)), Qt::OffsetFromUTC, int(tm.tm_gmtoff));
}

}  // namespace

FileStamp stampFromStat(const struct stat &st)
{
    FileStamp s;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.mode = quint32(st.st_mode);
    s.size = qint64(st.st_size);
    s.mtimeSec = qint64(st.st_mtim.tv_sec);
    s.mtimeNsec = qint64(st.st_mtim.tv_nsec);
    s.ctimeSec = qint64(st.st_ctim.tv_sec);
    s.ctimeNsec = qint64(st.st_ctim.tv_nsec);
    return s;
}

namespace {

// Fills head from the file's stat and its first maxBytes bytes.
void readOpenFile(int fd, const struct stat &st, int maxBytes, FileHead *head)
{
    head->size = st.st_size;
    head->stamp = stampFromStat(st);
    head->lastModified = localStamp(st.st_mtim.tv_sec);
    head->bytes.resize(qMax(0, maxBytes));
    // A file shorter than the bytes asked for is read to its end without a further read to
    // find the end; files that report no size (the kernel's) are read as far as asked.
    const qsizetype want = st.st_size > 0 ? qMin<qsizetype>(head->bytes.size(), st.st_size) : head->bytes.size();
    qsizetype got = 0;
    while (got < want) {
        const ssize_t r = ::read(fd, head->bytes.data() + got, size_t(head->bytes.size() - got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw errorFromErrno(errno);
        }
        if (r == 0)
            break;
        got += r;
    }
    head->bytes.truncate(got);
}

}  // namespace

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return stampFromStat(st);
}

namespace {

std::optional<FileStamp> statxCached(int dirFd, const char *name, int flags)
{
    struct statx sx;
    if (::statx(dirFd, name, flags | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &sx) != 0)
        return std::nullopt;
    FileStamp s;
    s.device = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    s.inode = quint64(sx.stx_ino);
    s.mode = quint32(sx.stx_mode);
    s.size = qint64(sx.stx_size);
    s.mtimeSec = qint64(sx.stx_mtime.tv_sec);
    s.mtimeNsec = qint64(sx.stx_mtime.tv_nsec);
    s.ctimeSec = qint64(sx.stx_ctime.tv_sec);
    s.ctimeNsec = qint64(sx.stx_ctime.tv_nsec);
    return s;
}

}  // namespace

FolderHandle::FolderHandle(const QString &folder) : m_path(folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (native.size() < PATH_MAX)
        m_fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<FileStamp> FolderHandle::cachedStampOf(const QByteArray &name) const
{
    if (m_fd < 0)
        return std::nullopt;
    return statxCached(m_fd, name.constData(), 0);
}

std::optional<FileStamp> FolderHandle::cachedStamp() const
{
    if (m_fd < 0)
        return std::nullopt;
    return statxCached(m_fd, "", AT_EMPTY_PATH);
}

namespace {

// File systems whose every change passes through this machine's kernel (statfs's f_type).
bool changesSeenHere(long type)
{
    switch (quint32(type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
    case 0x4d44:      // FAT
    case 0x2011BAB0:  // exFAT
    case 0x7366746e:  // NTFS (the kernel's driver)
    case 0x482b:      // HFS+
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
    case 0x3153464a:  // JFS
        return true;
    default: return false;
    }
}

constexpr uint32_t kChangeEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE
                                   | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

// The kernel's queue of events and the watches it reports for, by their descriptors. Used by
// the thread of FolderChanges; a watch let go on another thread only asks the kernel to end it.
struct FolderChanges::Queue {
    int fd = -1;
    std::unordered_map<int, std::weak_ptr<Watch>> byWd;
    quint64 lost = 0;  // times the kernel's queue overflowed
    ~Queue()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct FolderChanges::Watch {
    std::shared_ptr<Queue> queue;
    int wd = -1;
    FileStamp folderStamp;
    bool changed = false;
    quint64 lostBefore = 0;  // Queue::lost when it began
    ~Watch() { ::inotify_rm_watch(queue->fd, wd); }
};

FolderChanges::FolderChanges()
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0) {
        m_queue = std::make_shared<Queue>();
        m_queue->fd = fd;
    }
}

FolderChanges::~FolderChanges() = default;

std::shared_ptr<FolderChanges::Watch> FolderChanges::watch(const FolderHandle &folder)
{
    if (!m_queue || !folder.isOpen())
        return nullptr;
    struct statfs fs;
    if (::fstatfs(folder.fd(), &fs) != 0 || !changesSeenHere(long(fs.f_type)))
        return nullptr;
    // The very folder held open, whatever its path names now.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder.fd());
    const int wd = ::inotify_add_watch(m_queue->fd, self.constData(), kChangeEvents);
    if (wd < 0)
        return nullptr;
    // The kernel gives a folder watched already the same descriptor: the same watch serves.
    readEvents();
    if (const auto it = m_queue->byWd.find(wd); it != m_queue->byWd.end())
        if (std::shared_ptr<Watch> same = it->second.lock())
            return same;
    const std::optional<FileStamp> stamp = folder.cachedStamp();
    if (!stamp) {
        ::inotify_rm_watch(m_queue->fd, wd);
        return nullptr;
    }
    auto w = std::make_shared<Watch>();
    w->queue = m_queue;
    w->wd = wd;
    w->folderStamp = *stamp;
    w->lostBefore = m_queue->lost;
    m_queue->byWd[wd] = w;
    return w;
}

void FolderChanges::readEvents()
{
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_queue->fd, buf, sizeof buf);
        if (n <= 0)
            return;  // none waiting (EAGAIN)
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const struct inotify_event *>(buf + at);
            at += ssize_t(sizeof(struct inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                ++m_queue->lost;
                continue;
            }
            const auto it = m_queue->byWd.find(e->wd);
            if (it == m_queue->byWd.end())
                continue;
            const std::shared_ptr<Watch> w = it->second.lock();
            if (e->mask & IN_IGNORED) {
                // Ended: let go, or its folder gone.
                if (w)
                    w->changed = true;
                m_queue->byWd.erase(it);
            } else if (w) {
                w->changed = true;
            }
        }
    }
}

bool FolderChanges::changedSince(Watch &watch)
{
    if (!watch.changed)
        readEvents();
    return watch.changed || m_queue->lost != watch.lostBefore;
}

const FileStamp &FolderChanges::folderStamp(const Watch &watch) { return watch.folderStamp; }

FileHead readFileHead(const QString &path, int maxBytes)
{
    const Fd fd(openForReading(QFile::encodeName(path)));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw errorFromErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw errorFromErrno(ENOENT);
    FileHead head;
    readOpenFile(fd.get(), st, maxBytes, &head);
    return head;
}

namespace {

// readFileHeadIfExists of the file name names relative to dirFd (AT_FDCWD: a path).
std::optional<FileHead> readHeadIfExistsAt(int dirFd, const QByteArray &name, int maxBytes)
{
    // The name itself first: a symbolic link is followed with a second lookup, which only
    // links cost.
    struct stat st;
    int lookedUp = ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
    const bool link = lookedUp == 0 && S_ISLNK(st.st_mode);
    if (link)
        lookedUp = ::fstatat(dirFd, name.constData(), &st, 0);
    if (lookedUp != 0) {
        const int e = errno;
        if (lookupHasReason(e))
            throw errorFromErrno(e);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    FileHead head;
    head.aliased = link || st.st_nlink > 1;
    const Fd fd(openForReading(name, dirFd));
    readOpenFile(fd.get(), st, maxBytes, &head);
    return head;
}

}  // namespace

std::optional<FileHead> readFileHeadIfExists(const QString &path, int maxBytes)
{
    if (path.isEmpty() || isHiddenName(path))
        return std::nullopt;
    return readHeadIfExistsAt(AT_FDCWD, QFile::encodeName(path), maxBytes);
}

std::optional<FileHead> readFileHeadIfExistsIn(const FolderHandle &folder, const QString &path, int maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    // A path the system would refuse as too long is refused as it would be.
    if (!folder.isOpen() || native.size() >= PATH_MAX || slash < 0 || slash == native.size() - 1)
        return readFileHeadIfExists(path, maxBytes);
    if (isHiddenName(path))
        return std::nullopt;
    return readHeadIfExistsAt(folder.fd(), native.mid(slash + 1), maxBytes);
}

void ignoreFileSizeSignal()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}

bool reachedFileSizeLimit(const QString &path)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    constexpr qint64 kLargestWrite = 65536 + 64;  // a page of the largest size and its header
    for (const char *suffix : {"", "-wal", "-journal"}) {
        struct stat st;
        if (::stat((QFile::encodeName(path) + suffix).constData(), &st) == 0
            && qint64(st.st_size) + kLargestWrite > qint64(limit.rlim_cur))
            return true;
    }
    return false;
}

}  // namespace tv
