#pragma once
// File-system helpers shared by the cataloguing, playback, log and file windows.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

struct stat;

namespace tv {

// True when path is not empty and names a plain file that is not hidden (its name does not
// begin with "."). Folders, devices, pipes and sockets are not found; a symbolic link counts as
// what it points to. Any error during the lookup gives false.
bool FileExists(const QString &path);

// FileExists with the reason of a lookup that could not tell: failure is empty when found is
// the answer, and else holds why the path could not be looked up (a name too long, a loop of
// links, an I/O error of the disk), with found false.
struct FileLookup {
    bool found = false;
    QString failure;
};
FileLookup lookUpFile(const QString &path);

// True when the file name of path (after its last "/") begins with ".": a hidden name, which
// FileExists and the folder walks never find. Hidden folders on the way do not count.
bool isHiddenName(const QString &path);

// The lyrics companion of a song: the song's own file name with its extension (after the last
// "." of the file name, not of the folders) replaced by "TXT", or with ".TXT" added when it has
// none, in the song's folder. Names that differ from it only in letter case count as well
// (song.txt beside song.mid). Returns the path of the companion found (as it is written on
// disk), or an empty text when there is none.
QString findLyricsCompanion(const QString &songPath);

// The companion's name as formed from the song's path, before any lookup.
QString lyricsCompanionName(const QString &songPath);

// What tells one state of a file from a later one: the file itself (device and inode), its
// type and mode, size, and modification and change times to the nanosecond. Any write,
// truncation, change of mode or replacement by another file gives another stamp.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    quint32 mode = 0;
    qint64 size = 0;
    qint64 mtimeSec = 0, mtimeNsec = 0;
    qint64 ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file path names now (links followed); nullopt when the lookup fails.
std::optional<FileStamp> stampOf(const QString &path);

// A folder held open for looking up its files by name (never for reading it), shared by the
// threads that look: on a slow device a lookup by name in it costs one request for the name
// instead of one for every folder on the path. It stays the folder the path named when it was
// opened.
struct CompanionLookup;
struct FolderListing;

class FolderHandle {
public:
    explicit FolderHandle(const QString &folder);
    ~FolderHandle();
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    const QString &path() const { return m_path; }
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The stamp of the file called name in the folder: the lookup of the name asks the file
    // system (one that caches nothing answers it with the file's attributes), the attributes
    // are then taken as the system holds them rather than asked for once more. Changes made on
    // this machine are in them at once. nullopt when the lookup fails.
    std::optional<FileStamp> cachedStampOf(const QByteArray &name) const;
    // The folder's own stamp as the system holds it, without asking the device again.
    std::optional<FileStamp> cachedStamp() const;

private:
    friend CompanionLookup lookUpLyricsCompanionIn(const FolderHandle &folder, const QString &songPath);
    QString m_path;
    int m_fd = -1;
    // The listing remembered for the folder, once one was found for a companion.
    mutable std::mutex m_listingMutex;
    mutable std::shared_ptr<const FolderListing> m_listing;
};

// Changes to folders as this machine's kernel reports them (inotify), for those who read a
// folder's files ahead and must know before using what they read whether it still holds: a
// folder watched from a moment on tells whether anything in it changed since (a file's
// contents or attributes, a name come, gone or renamed, the folder itself), without a request
// to the disk. Only where every change passes through this kernel: a disk of this machine (and
// its memory file system). A share, a FUSE folder or an overlay is changed behind the kernel's
// back, and there watch() gives nothing: the caller looks at the files themselves. A change made
// through another name of a file (a hard link in another folder, the target of a symbolic link)
// is not reported to the folder: files reached that way are looked at (FileHead::aliased).
// Used by one thread; a watch may be let go on any.
class FolderChanges {
public:
    FolderChanges();
    ~FolderChanges();
    FolderChanges(const FolderChanges &) = delete;
    FolderChanges &operator=(const FolderChanges &) = delete;

    struct Watch;
    // A watch of folder from now on, and the folder's stamp as it began; nullptr where folder is
    // not held open, its file system is not watched, or the kernel gives no more watches.
    std::shared_ptr<Watch> watch(const FolderHandle &folder);
    // True when something in the watch's folder changed since the watch began (or the kernel
    // lost count of the changes).
    bool changedSince(Watch &watch);
    // The folder's stamp when the watch began.
    static const FileStamp &folderStamp(const Watch &watch);

private:
    void readEvents();
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

// What one read of a file's start gathers.
struct FileHead {
    qint64 size = 0;
    QDateTime lastModified;  // local time
    QByteArray bytes;        // at most the number of bytes asked for
    FileStamp stamp;         // of the lookup the size and time were taken from
    // Reached through a symbolic link, or one of several hard links: it can change without a
    // change in its folder.
    bool aliased = false;
};

// Opens the file for reading only, takes its size and modification time, reads its first
// maxBytes bytes and closes it. Throws TvError mapped from the system's error
// (errorFromErrno); a path that is no plain file gives 53.
FileHead readFileHead(const QString &path, int maxBytes);

// FileExists and readFileHead in one, with the system calls of a bare read (stat, open, read,
// close): nullopt where FileExists is false, and then nothing was opened. Size and time are
// those of the lookup. Throws as readFileHead when the file exists but cannot be read, and
// with the lookup's own reason when the path cannot name a file at all (a name too long, a
// loop of links) or the disk fails (I/O error).
std::optional<FileHead> readFileHeadIfExists(const QString &path, int maxBytes);

// readFileHeadIfExists for a file of folder (path names it, folder holds its folder), looked up
// and opened by its name in the folder held. Where the folder could not be held open or the path
// is longer than the system takes, the same by the path.
std::optional<FileHead> readFileHeadIfExistsIn(const FolderHandle &folder, const QString &path, int maxBytes);

// findLyricsCompanion with the stamp of the song's folder its answer holds for. With
// trustListing, a listing of the folder remembered from before (rememberFolderListing, or an
// earlier lookup) answers without the folder being asked again, and its stamp is the one of
// that listing: the caller compares it with the folder's stamp at the time the answer is used.
// Otherwise, or with no listing remembered, the folder is looked up as findLyricsCompanion does
// and the stamp is that lookup's (nullopt when it failed).
struct CompanionLookup {
    QString companion;
    std::optional<FileStamp> folderStamp;
};
CompanionLookup lookUpLyricsCompanion(const QString &songPath, bool trustListing);
// lookUpLyricsCompanion(songPath, true) for a song of folder: the listing remembered for the
// folder is found once for the handle, and the companion is looked up by its name there.
CompanionLookup lookUpLyricsCompanionIn(const FolderHandle &folder, const QString &songPath);

// A listing is trusted only when its folder had not changed for more than these seconds when
// it was taken: a folder's time stamps are coarser than the changes they record, so a change
// within the same tick as the one before would not show in them.
inline constexpr qint64 kListingSettleSeconds = 2;
// True when a listing of a folder with stamp, begun at listedAtSec (seconds since the epoch),
// may be trusted: the folder had not changed for more than kListingSettleSeconds by then.
inline bool listingSettled(const FileStamp &stamp, qint64 listedAtSec)
{
    return listedAtSec - qMax(stamp.mtimeSec, stamp.ctimeSec) > kListingSettleSeconds;
}

// A listing of folder taken by the caller, for the companion lookups of its songs: the names it
// gave, undecoded (hidden ones are never found), the folder's stamp taken from the listing's descriptor,
// and when the listing began (seconds since the epoch). Kept as the lookups' own listings are:
// only when the folder had not changed for some seconds when it was listed.
void rememberFolderListing(const QString &folder, const FileStamp &stamp, qint64 listedAtSec, QList<QByteArray> names);

// The stamp of a file from its stat.
FileStamp stampFromStat(const struct stat &st);

// A write beyond the file size limit of the process (ulimit -f) fails with EFBIG instead of
// ending the program with SIGXFSZ; called at the start of each program.
void ignoreFileSizeSignal();

// True when the process may write files only up to a size limit (ulimit -f) and one of the
// files of the database at path (the file, its -wal and -journal) has come within a write of
// it: a failed write there hit the limit, even where the library that wrote gives no reason.
bool reachedFileSizeLimit(const QString &path);

// Forgets what findLyricsCompanion remembers of folder listings (for tests).
void clearLyricsCompanionCache();

}  // namespace tv
