#include "folderwalk.h"

#include "app/sessionend.h"
#include "app/sharedvalues.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"

#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <ctime>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tv {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool nameLess(QStringView a, QStringView b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.compare(b, Qt::CaseSensitive) < 0;
}

// The walk's errors: reason, ": ", the path (walkErrorParts takes them apart again).
const QString kPathSeparator = QStringLiteral(": /");

TvError pathError(int errnum, QByteArrayView path)
{
    const TvError e = errorFromErrno(errnum);
    return TvError(e.number(), e.description() + QStringLiteral(": ") + displayPath(path));
}

// A name that cannot stand in the catalogue as text.
TvError nameError(QByteArrayView path)
{
    return TvError(err::kBadFileName, QStringLiteral("File name is not valid UTF-8: ") + displayPath(path));
}

}  // namespace

WalkFailure walkErrorParts(const TvError &error)
{
    // The paths of a walk are absolute; no reason holds ": /".
    const QString &d = error.description();
    const qsizetype at = d.indexOf(kPathSeparator);
    if (at < 0)
        return WalkFailure{QString(), d};
    return WalkFailure{d.mid(at + 2), d.left(at)};
}

QString displayPath(QByteArrayView bytes)
{
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar c = uchar(bytes[i]);
        qsizetype len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len > 0 && i + len <= bytes.size() && bytes.sliced(i, len).isValidUtf8()) {
            out += QString::fromUtf8(bytes.sliced(i, len));
            i += len;
        } else {
            out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0')).toUpper();
            ++i;
        }
    }
    return out;
}

bool isSongFileName(const QByteArray &name)
{
    const qsizetype n = name.size();
    if (n < 5 || name.at(0) == '.' || name.at(n - 4) != '.')
        return false;
    const char a = lower(name.at(n - 3)), b = lower(name.at(n - 2)), c = lower(name.at(n - 1));
    return (a == 'm' && b == 'i' && c == 'd') || (a == 'r' && b == 'm' && c == 'i')
           || (a == 'o' && b == 'r' && c == 'c');
}

QString folderPrefix(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

namespace {

// One errand at a time on a thread of its own, for the walk to go on meanwhile.
class Errand {
public:
    Errand() = default;
    ~Errand()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Errand(const Errand &) = delete;
    Errand &operator=(const Errand &) = delete;

    // Runs job on the errand's thread; the one before is done (wait()).
    void start(std::function<void()> job)
    {
        m_done.store(false, std::memory_order_relaxed);
        {
            std::lock_guard lock(m_mutex);
            m_job = std::move(job);
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        else
            m_wake.notify_one();
    }
    // The job is done: what it wrote may be read.
    bool done() const { return m_done.load(std::memory_order_acquire); }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [this] { return done(); });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_job; });
            if (!m_job)
                return;
            std::function<void()> job = std::move(m_job);
            m_job = nullptr;
            lock.unlock();
            job();
            lock.lock();
            m_done.store(true, std::memory_order_release);
            m_finished.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::function<void()> m_job;  // under m_mutex
    bool m_stop = false;
    std::atomic<bool> m_done{true};
    std::thread m_thread;
};

}  // namespace

struct FolderWalk::State {
    struct Sub {
        QString path;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    struct Frame {
        QString path;
        std::vector<Sub> subs;  // in walking order: the last name first
        size_t next = 0;
        QStringList files;  // in name order
        // The whole listing (hidden names left out), for the companion lookups of the files.
        QList<QByteArray> names;
        FileStamp stamp;
        qint64 listedAt = 0;
        bool remembered = false;  // its listing is kept for the companion lookups
    };

    // A folder listed before the walk enters it, with what the listing found wrong.
    struct Ahead {
        Frame frame;
        std::optional<TvError> error;
        QList<TvError> nameErrors;
        // The folder is the one listed, unchanged since; else it is listed again, as the walk
        // without listing ahead would have found it. A folder's times may not tell a change
        // apart from the one before it within the same tick of the clock: only a listing of a
        // folder that had not changed for some seconds is trusted.
        bool stillSo() const
        {
            if (error || !listingSettled(frame.stamp, frame.listedAt))
                return false;
            struct stat now;
            return ::stat(QFile::encodeName(frame.path).constData(), &now) == 0 && stampFromStat(now) == frame.stamp;
        }
    };

    dev_t rootDevice = 0;
    bool haveRoot = false;
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<Frame> stack;
    QList<TvError> nameErrors;
    std::optional<Ahead> ahead;

    // Lists path into frame as entering it does: a folder that cannot be read keeps no
    // subfolders or files, and *error says why.
    void listInto(Frame &frame, std::optional<TvError> *error)
    {
        try {
            list(frame);
        } catch (const TvError &e) {
            frame.subs.clear();
            frame.files.clear();
            *error = e;
        }
    }

    // The folder the walk enters after the folder on top of the stack: the parent's next
    // subfolder not walked yet. nullptr at the end of the walk or of a parent's subfolders.
    const Sub *nextFolder() const
    {
        if (stack.size() < 2)
            return nullptr;
        const Frame &parent = stack[stack.size() - 2];
        for (size_t i = parent.next; i < parent.subs.size(); ++i)
            if (!visited.count({parent.subs[i].dev, parent.subs[i].ino}))
                return &parent.subs[i];
        return nullptr;
    }

    // Lists folder into frame; throws TvError when the folder cannot be read. Names that cannot
    // be catalogued are put into nameErrors, the folder is still walked.
    void list(Frame &frame)
    {
        const QByteArray native = QFile::encodeName(frame.path);
        struct timespec began;
        ::clock_gettime(CLOCK_REALTIME, &began);
        frame.listedAt = qint64(began.tv_sec);
        DIR *d = ::opendir(native.constData());
        if (!d)
            throw pathError(errno, native);
        const int dfd = ::dirfd(d);
        struct stat self;
        if (::fstat(dfd, &self) != 0) {
            const int e = errno;
            ::closedir(d);
            throw pathError(e, native);
        }
        if (!haveRoot) {
            rootDevice = self.st_dev;
            haveRoot = true;
        }
        visited.insert({self.st_dev, self.st_ino});
        frame.stamp = stampFromStat(self);
        const QString prefix = folderPrefix(frame.path);
        const QByteArray nativePrefix = QFile::encodeName(prefix);
        std::vector<Sub> subs;
        QStringList fileNames;
        for (;;) {
            errno = 0;
            const struct dirent *e = ::readdir(d);
            if (!e) {
                if (errno != 0) {
                    const int err = errno;
                    ::closedir(d);
                    throw pathError(err, native);
                }
                break;
            }
            if (e->d_name[0] == '.')
                continue;
            const QByteArray name(e->d_name);
            frame.names.append(name);
            const bool song = isSongFileName(name);
            bool isDir = false, isFile = false;
            struct stat st;
            if (e->d_type == DT_REG) {
                isFile = song;
            } else if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN || (e->d_type == DT_LNK && song)) {
                if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;  // gone since it was listed
                if (S_ISDIR(st.st_mode))
                    isDir = true;
                else if (S_ISREG(st.st_mode))
                    isFile = song;
                else if (S_ISLNK(st.st_mode) && song)
                    isFile = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
            }
            if (!isDir && !isFile)
                continue;
            if (isDir && (st.st_dev != rootDevice || visited.count({st.st_dev, st.st_ino})))
                continue;  // another file system, or a folder already walked
            if (!QByteArrayView(name).isValidUtf8()) {
                nameErrors.append(nameError(nativePrefix + name));
                continue;
            }
            if (isDir)
                subs.push_back(Sub{prefix + QString::fromUtf8(name), st.st_dev, st.st_ino});
            else
                fileNames.append(QString::fromUtf8(name));
        }
        ::closedir(d);
        // All paths share the folder's prefix: their order is that of their names.
        const qsizetype at = prefix.size();
        std::sort(subs.begin(), subs.end(), [at](const Sub &a, const Sub &b) {
            return nameLess(QStringView(b.path).mid(at), QStringView(a.path).mid(at));
        });
        std::sort(fileNames.begin(), fileNames.end(), nameLess);
        frame.files.reserve(fileNames.size());
        for (const QString &n : std::as_const(fileNames))
            frame.files.append(prefix + n);
        frame.subs = std::move(subs);
    }
};

void FolderWalk::walkErrors(const QList<TvError> &errors)
{
    for (const TvError &e : errors)
        walkError(e);
}

bool FolderWalk::DirDiver(const QString &folder, const QString &parentFolder)
{
    SharedValues &sv = shared();
    if (parentFolder.isEmpty()) {
        sv.bRunning = true;
        m_folders = 0;
        m_files = 0;
    }
    State st;

    // Step 1 and the listing of one folder; true: abandon.
    auto enter = [&](const QString &path) {
        yieldToEvents();
        folderEntered(path);
        if (!sv.bRunning)
            return true;
        ++m_folders;
        State::Frame frame;
        std::optional<TvError> error;
        if (st.ahead && st.ahead->frame.path == path && st.ahead->stillSo()) {
            // Listed while the folder before was handed on, and as it was then.
            frame = std::move(st.ahead->frame);
            error = std::move(st.ahead->error);
            st.nameErrors = std::move(st.ahead->nameErrors);
        } else {
            frame.path = path;
            st.listInto(frame, &error);
        }
        st.ahead.reset();
        if (error)
            walkError(*error);
        if (!st.nameErrors.isEmpty())
            walkErrors(st.nameErrors);
        st.nameErrors.clear();
        st.stack.push_back(std::move(frame));
        return false;
    };
    // The folder entered after the one on top is listed on the lister's thread while the files
    // of the one on top are handed on: the walk touches nothing of st meanwhile, and takes the
    // listing (collectNext) before it does again.
    // Where the walk had to wait for the lister at the end of a folder's files (the machine's
    // cores are busy with others, or the folders are listed slower than their files are handed
    // on), the next few folders are listed ahead on the walk's own thread: waiting for a thread
    // that has no core costs more than the listing.
    constexpr int kListedHereAfterWait = 8;
    State::Ahead listing;
    bool listingNext = false;
    int listHere = 0;
    Errand lister;  // after what its errand writes: it is joined before they go
    auto takeListing = [&] {
        st.listInto(listing.frame, &listing.error);
        listing.nameErrors = std::move(st.nameErrors);
        st.nameErrors.clear();
    };
    auto listNext = [&] {
        const State::Sub *next = st.nextFolder();
        if (!next)
            return;
        listing = State::Ahead();
        listing.frame.path = next->path;
        listingNext = true;
        if (listHere > 0) {
            --listHere;
            takeListing();
        } else {
            lister.start(takeListing);
        }
    };
    // Takes the listing of the next folder, waiting for it; its files told when they come next.
    auto collectNext = [&] {
        if (!listingNext)
            return;
        if (!lister.done()) {
            lister.wait();
            listHere = kListedHereAfterWait;
        }
        listingNext = false;
        const bool filesNext = listing.frame.subs.empty() && !listing.frame.files.isEmpty();
        st.ahead = std::move(listing);
        if (filesNext) {
            State::Frame &f = st.ahead->frame;
            rememberFolderListing(f.path, f.stamp, f.listedAt, std::move(f.names));
            f.remembered = true;
            filesAhead(f.path, f.files);
        }
    };

    if (enter(folder))
        return true;
    while (!st.stack.empty()) {
        State::Frame &top = st.stack.back();
        if (top.next < top.subs.size()) {
            const State::Sub sub = top.subs[top.next++];
            if (st.visited.count({sub.dev, sub.ino}) && !(st.ahead && st.ahead->frame.path == sub.path))
                continue;  // reached twice: walked once
            if (!sv.bRunning)
                return true;
            searchingFolder(sub.path);
            if (enter(sub.path))
                return true;
            continue;
        }
        // Step 4: the folder's own files.
        const QStringList files = std::move(top.files);
        const QString path = top.path;
        if (!files.isEmpty()) {
            // The walk's listing serves the companion lookups of the files: the folder is listed
            // again only when it changed since.
            if (!top.remembered)
                rememberFolderListing(path, top.stamp, top.listedAt, std::move(top.names));
            filesListed(path, files);
            if (listAhead() && sv.bRunning)
                listNext();
            for (int i = 0; i < files.size(); ++i) {
                if (listingNext && lister.done())
                    collectNext();
                // The end of the session does not wait for the folder's last file.
                if (sessionEnding()) {
                    lister.wait();
                    return true;
                }
                ++m_files;
                if (!handFile(files.at(i), i)) {
                    lister.wait();
                    return true;
                }
            }
            if (sv.bRunning)
                collectNext();
            else
                lister.wait();  // the walk ends at this boundary: nothing more is read ahead
        }
        st.stack.pop_back();
        // Step 5.
        if (!sv.bRunning)
            return true;
    }
    return false;
}

}  // namespace tv
