#pragma once
// A temporary folder that goes with everything in it, whatever the names inside: removal works
// on the names' bytes, folder by folder with the *at calls, so names that are not UTF-8 and
// paths longer than the system takes go too. Links are removed, never followed; a folder on
// another file system (a mount left inside) is left alone, as is the way down to it.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::test {

namespace detail {

// Empties the folder open at fd (which it closes), on the file system dev only; true when empty.
inline bool emptyFolderAt(int fd, dev_t dev)
{
    ::fchmod(fd, 0700);  // a folder made read-only by a test
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    bool empty = true;
    const int at = ::dirfd(d);
    for (const QByteArray &name : names) {
        struct stat st {};
        if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            empty = false;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            empty = ::unlinkat(at, name.constData(), 0) == 0 && empty;
            continue;
        }
        if (st.st_dev != dev) {
            empty = false;
            continue;
        }
        const int sub = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (sub < 0 || ::fstat(sub, &opened) != 0 || opened.st_dev != dev) {  // mounted over meanwhile
            if (sub >= 0)
                ::close(sub);
            empty = false;
            continue;
        }
        empty = emptyFolderAt(sub, dev) && ::unlinkat(at, name.constData(), AT_REMOVEDIR) == 0 && empty;
    }
    ::closedir(d);
    return empty;
}

}  // namespace detail

// Removes the folder at path and everything in it; true when it is gone.
inline bool removeTree(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return ::access(native.constData(), F_OK) != 0;
    }
    return detail::emptyFolderAt(fd, st.st_dev) && ::rmdir(native.constData()) == 0;
}

// QTemporaryDir, removed by removeTree when it goes.
class TempFolder : public QTemporaryDir {
public:
    TempFolder() { setAutoRemove(false); }
    explicit TempFolder(const QString &templatePath) : QTemporaryDir(templatePath) { setAutoRemove(false); }
    ~TempFolder()
    {
        if (isValid())
            removeTree(path());
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
};

}  // namespace tv::test
