#include "fileops.h"

#include "platform/fd.h"
#include "platform/tverror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <climits>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tv {

namespace {

std::atomic<bool> g_forceCrossDevice{false};

constexpr int kDeviceIoError = 57;

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// rename(2) that never replaces dst. File systems without the no-replace flag get a hard link
// (which fails on an existing name) and, where links are not kept either, a look before the
// rename. Returns 0 or an errno.
int renameNoReplace(const QByteArray &src, const QByteArray &dst)
{
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int e = errno;
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP)
        return e;
    if (::link(src.constData(), dst.constData()) == 0) {
        if (::unlink(src.constData()) == 0)
            return 0;
        e = errno;
        ::unlink(dst.constData());
        return e;
    }
    e = errno;
    if (e == EEXIST || e == EXDEV || e == ENOENT || e == ENOTDIR)
        return e;
    struct stat st {};
    if (::lstat(dst.constData(), &st) == 0)
        return EEXIST;
    return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
}

[[noreturn]] void throwErrno(int e)
{
    if (e == EEXIST || e == ENOTEMPTY)
        throwFileAlreadyExists();
    throw errorFromErrno(e);
}

bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The copy's body; dst has been created and is removed by the caller when this throws.
void copyInto(int in, int out, const struct stat &srcStat)
{
    std::vector<char> buffer(256 * 1024);
    qint64 written = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw errorFromErrno(errno);
        }
        if (n == 0)
            break;
        if (!writeAll(out, buffer.data(), n))
            throw errorFromErrno(errno);
        written += n;
    }
    // Permission bits and times as the source has them, where the target's file system keeps
    // them (a FAT disk keeps no permission bits: that is no failure).
    (void)::fchmod(out, srcStat.st_mode & 07777);
    const struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
    (void)::futimens(out, times);
    if (::fsync(out) != 0 && errno != EINVAL && errno != EROFS)
        throw errorFromErrno(errno);
    struct stat dstStat {};
    if (::fstat(out, &dstStat) != 0)
        throw errorFromErrno(errno);
    if (written != srcStat.st_size || dstStat.st_size != srcStat.st_size)
        throw TvError(kDeviceIoError, QStringLiteral("Device I/O error (the copy is not complete)"));
}

// The text of the symbolic link at path; nullopt when path is no symbolic link.
std::optional<QByteArray> linkText(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    QByteArray text(qMax<qsizetype>(st.st_size, 255) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            throwErrno(errno);
        if (n < text.size()) {
            text.truncate(n);
            return text;
        }
        text.resize(text.size() * 2);  // the link changed meanwhile and grew
    }
}

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

// The text a relative symbolic link at link with the given text needs at dst to name the same
// file, worked out on the names (folders that are links themselves may make it reach
// elsewhere).
QByteArray relativeLinkTextAt(const QString &link, const QByteArray &text, const QString &dst)
{
    const QString reached = QDir::cleanPath(folderOf(link) + QLatin1Char('/') + QFile::decodeName(text));
    return QFile::encodeName(QDir(QDir::cleanPath(folderOf(dst))).relativeFilePath(reached));
}

// The canonical form of path (every link and "." or ".." resolved); empty when it does not
// resolve.
QString realPath(const QString &path)
{
    char buffer[PATH_MAX];
    return ::realpath(native(path).constData(), buffer) ? QFile::decodeName(buffer) : QString();
}

// Writes a symbolic link with text at dst, never replacing a name that is there; when reach is
// given, the link must reach the same file as the name reach, else it is removed again and
// false returned.
bool writeLink(const QByteArray &text, const QByteArray &dst, const QByteArray *reach = nullptr)
{
    if (::symlink(text.constData(), dst.constData()) != 0)
        throwErrno(errno);
    if (!reach)
        return true;
    struct stat a {
    }, b{};
    if (::stat(dst.constData(), &a) == 0 && ::stat(reach->constData(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino)
        return true;
    ::unlink(dst.constData());
    return false;
}

}  // namespace

void throwFileAlreadyExists() { throw TvError(err::kFileAlreadyExists, QStringLiteral("File already exists")); }

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb{};
    if (::lstat(native(a).constData(), &sa) != 0 || ::lstat(native(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameFileSystem(const QString &path, const QString &other)
{
    struct stat sf {
    }, so{};
    const QString folder = QFileInfo(path).absolutePath();
    if (::stat(native(folder).constData(), &sf) != 0 || ::lstat(native(other).constData(), &so) != 0)
        return false;
    return sf.st_dev == so.st_dev;
}

void copyFileNoReplace(const QString &src, const QString &dst)
{
    const QByteArray s = native(src);
    const QByteArray d = native(dst);
    Fd in(::open(s.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throwErrno(errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        throwErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw TvError(err::kFileNotFound, QStringLiteral("File not found"));
    Fd out(::open(d.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        throwErrno(errno);
    try {
        copyInto(in.get(), out.get(), st);
        if (const int e = out.close())
            throw errorFromErrno(e);
    } catch (...) {
        ::unlink(d.constData());
        throw;
    }
}

void FileMove::place()
{
    const QByteArray s = native(m_src);
    const QByteArray d = native(m_dst);
    if (sameFile(m_src, m_dst)) {
        // Another spelling of the same name (letter case on a FAT disk): nothing can be lost.
        if (::rename(s.constData(), d.constData()) != 0)
            throwErrno(errno);
        m_placed = true;
        return;
    }
    // A symbolic link moves as a link. An absolute one, or a relative one that stays in its
    // folder, moves as it is; a relative one that goes elsewhere is written anew.
    const std::optional<QByteArray> text = linkText(s);
    if (text && !text->startsWith('/') && QDir::cleanPath(folderOf(m_src)) != QDir::cleanPath(folderOf(m_dst))) {
        placeRelativeLink(*text);
        return;
    }
    const int e = g_forceCrossDevice ? EXDEV : renameNoReplace(s, d);
    if (e == 0) {
        m_placed = true;
        return;
    }
    if (e != EXDEV)
        throwErrno(e);
    // Another file system: a copy (a link written again), the source removed by finish().
    if (text)
        writeLink(*text, d);
    else
        copyFileNoReplace(m_src, m_dst);
    m_placed = true;
    m_copied = true;
}

void FileMove::placeRelativeLink(const QByteArray &text)
{
    const QByteArray s = native(m_src);
    const QByteArray d = native(m_dst);
    if (!writeLink(relativeLinkTextAt(m_src, text, m_dst), d, &s)) {
        // Folders that are links themselves make the names' text reach elsewhere: the text
        // from the canonical folder to the canonical file always reaches it.
        const QString file = realPath(m_src);
        const QString folder = realPath(folderOf(m_dst));
        if (file.isEmpty() || folder.isEmpty())
            throw TvError(err::kFileNotFound, QStringLiteral("File not found"));
        if (!writeLink(QFile::encodeName(QDir(folder).relativeFilePath(file)), d, &s))
            throw TvError(err::kPathNotFound, QStringLiteral("Path not found"));
    }
    // The old link stays until finish(), as the source of a copy does.
    m_placed = true;
    m_copied = true;
}

void FileMove::finish()
{
    if (!m_placed || !m_copied)
        return;
    if (::unlink(native(m_src).constData()) != 0)
        throwErrno(errno);
    m_finished = true;
}

void FileMove::undo() noexcept
{
    // Once a copy's source is gone the copy is the only one left: it stays.
    if (!m_placed || m_finished)
        return;
    m_placed = false;
    if (m_copied) {
        ::unlink(native(m_dst).constData());
        return;
    }
    renameNoReplace(native(m_dst), native(m_src));
}

void FileRemoval::takeAway()
{
    const QByteArray path = native(m_path);
    const QString folder = folderOf(m_path) + QLatin1Char('/');
    // A short name, whatever the length of the song's: a hidden one, which no scan, update
    // or compare ever takes for a song.
    for (int n = 0;; ++n) {
        const QByteArray aside = native(folder + QStringLiteral(".tuneVAULT32-deleting-%1").arg(n));
        const int e = renameNoReplace(path, aside);
        if (e == 0) {
            m_aside = aside;
            return;
        }
        if (e != EEXIST || n >= 99)
            throwErrno(e);
    }
}

void FileRemoval::finish()
{
    if (m_aside.isEmpty())
        return;
    if (::unlink(m_aside.constData()) != 0) {
        const int e = errno;
        undo();
        throwErrno(e);
    }
    m_aside.clear();
}

void FileRemoval::undo() noexcept
{
    if (m_aside.isEmpty())
        return;
    renameNoReplace(m_aside, native(m_path));
    m_aside.clear();
}

void setRenameCrossesFileSystems(bool on) { g_forceCrossDevice = on; }

}  // namespace tv
