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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace tv {

namespace {

bool statPlainFile(const QByteArray &native, struct stat *st)
{
    return ::stat(native.constData(), st) == 0 && S_ISREG(st->st_mode);
}

// Folder listings remembered for the companion lookup: a scan asks once per song, and most
// songs have no companion, so reading the folder each time would cost a listing per song. A
// listing is trusted while the folder's identity and change times are those it was taken at;
// a folder changed within the last seconds is listed again each time, because its time stamps
// may not yet tell a later change apart (they are coarser than the changes they record).
struct FolderListing {
    QByteArray folder;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    QHash<QString, QString> byFoldedName;   // case-folded name -> name as written on disk
};

constexpr int kCachedFolders = 16;
constexpr time_t kSettleSeconds = 2;

thread_local std::vector<FolderListing> t_listings;
thread_local int t_nextSlot = 0;

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool matches(const FolderListing &l, const QByteArray &folder, const struct stat &st)
{
    return l.dev == st.st_dev && l.ino == st.st_ino && sameTime(l.mtime, st.st_mtim)
           && sameTime(l.ctime, st.st_ctim) && l.folder == folder;
}

bool readListing(const QByteArray &folder, FolderListing *out)
{
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return false;
    while (const struct dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;   // hidden names (and "." / "..") are never found
        const QString name = QFile::decodeName(e->d_name);
        auto it = out->byFoldedName.find(name.toCaseFolded());
        if (it == out->byFoldedName.end())
            out->byFoldedName.insert(name.toCaseFolded(), name);
        else if (name < it.value())
            it.value() = name;   // several spellings: the same one every time
    }
    ::closedir(d);
    return true;
}

// The name in folder that equals wanted but for letter case (of several, the first in
// code-point order).
QString findInFolder(const QByteArray &folder, const QString &wanted)
{
    struct stat st;
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString();
    const QString folded = wanted.toCaseFolded();
    for (const FolderListing &l : t_listings) {
        if (matches(l, folder, st))
            return l.byFoldedName.value(folded);
    }
    FolderListing fresh;
    fresh.folder = folder;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    fresh.mtime = st.st_mtim;
    fresh.ctime = st.st_ctim;
    if (!readListing(folder, &fresh))
        return QString();
    QString found = fresh.byFoldedName.value(folded);
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const time_t newest = qMax(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    if (now.tv_sec - newest > kSettleSeconds) {
        if (int(t_listings.size()) < kCachedFolders) {
            t_listings.push_back(std::move(fresh));
        } else {
            t_listings[t_nextSlot] = std::move(fresh);
            t_nextSlot = (t_nextSlot + 1) % kCachedFolders;
        }
    }
    return found;
}

}  // namespace

bool IsHiddenName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.size() > slash + 1 && path.at(slash + 1) == QLatin1Char('.');
}

bool FileExists(const QString &path)
{
    if (path.isEmpty() || IsHiddenName(path))
        return false;
    struct stat st;
    return statPlainFile(QFile::encodeName(path), &st);
}

namespace {

// A lookup that fails for another reason than an absent file, which the caller tells.
bool lookupHasReason(int e)
{
    return e == ENAMETOOLONG || e == ELOOP || e == EIO;
}

}  // namespace

FileLookup LookUpFile(const QString &path)
{
    FileLookup result;
    if (path.isEmpty() || IsHiddenName(path))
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

QString LyricsCompanionName(const QString &songPath)
{
    const qsizetype slash = songPath.lastIndexOf(QLatin1Char('/'));
    if (songPath.isEmpty() || slash == songPath.size() - 1)
        return QString();
    const qsizetype dot = songPath.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return songPath.left(dot + 1) + QLatin1String("TXT");
    return songPath + QLatin1String(".TXT");
}

QString FindLyricsCompanion(const QString &songPath)
{
    const QString name = LyricsCompanionName(songPath);
    if (name.isEmpty())
        return QString();
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : name.left(slash);
    const QString onDisk = findInFolder(QFile::encodeName(folder), name.mid(slash + 1));
    if (onDisk.isEmpty())
        return QString();
    const QString candidate = slash < 0 ? onDisk : name.left(slash + 1) + onDisk;
    return FileExists(candidate) ? candidate : QString();
}

void ClearLyricsCompanionCache()
{
    t_listings.clear();
    t_nextSlot = 0;
}

namespace {

// Opens native for reading; the descriptor, or throws the mapped error.
int openForReading(const QByteArray &native)
{
    // Not blocking: a pipe that took the place of a song must not stall the read.
    int fd = -1;
    do
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);   // a signal (Ctrl+C asking the walk to stop) is no failure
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

FileStamp stampFrom(const struct stat &st)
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

// Fills head from the file's stat and its first maxBytes bytes.
void readOpenFile(int fd, const struct stat &st, int maxBytes, FileHead *head)
{
    head->size = st.st_size;
    head->stamp = stampFrom(st);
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

std::optional<FileStamp> StampOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return stampFrom(st);
}

namespace {

std::optional<FileStamp> cachedStamp(int dirFd, const char *name, int flags)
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

FolderStampLookup::~FolderStampLookup()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<FileStamp> FolderStampLookup::stampOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == path.size() - 1)
        return StampOf(path);
    const QString folder = path.left(qMax<qsizetype>(1, slash));
    if (folder != m_folder || m_fd < 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_folder = folder;
        m_fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_fd < 0)
        return std::nullopt;
    // The lookup of the name asks the file system (a file system that caches nothing answers
    // it with the file's attributes); the attributes are then taken as the system holds them
    // rather than asked for once more. Changes made on this machine are in them at once.
    return cachedStamp(m_fd, QFile::encodeName(path.mid(slash + 1)).constData(), 0);
}

std::optional<FileStamp> FolderStampLookup::folderStamp() const
{
    if (m_fd < 0)
        return std::nullopt;
    return cachedStamp(m_fd, "", AT_EMPTY_PATH);
}

FileHead ReadFileHead(const QString &path, int maxBytes)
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

std::optional<FileHead> ReadFileHeadIfExists(const QString &path, int maxBytes)
{
    if (path.isEmpty() || IsHiddenName(path))
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        const int e = errno;
        if (lookupHasReason(e))
            throw errorFromErrno(e);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    FileHead head;
    const Fd fd(openForReading(native));
    readOpenFile(fd.get(), st, maxBytes, &head);
    return head;
}

void IgnoreFileSizeSignal()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}

bool ReachedFileSizeLimit(const QString &path)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    constexpr qint64 kLargestWrite = 65536 + 64;   // a page of the largest size and its header
    for (const char *suffix : {"", "-wal", "-journal"}) {
        struct stat st;
        if (::stat((QFile::encodeName(path) + suffix).constData(), &st) == 0
            && qint64(st.st_size) + kLargestWrite > qint64(limit.rlim_cur))
            return true;
    }
    return false;
}

}  // namespace tv
