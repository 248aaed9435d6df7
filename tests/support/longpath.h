#pragma once
// A song whose full path is exactly 4096 bytes long, one more than a path given to the system
// may have: made folder by folder with the *at calls, so no call takes the whole path.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::test {

// root + nested folders + "/" + songName; an empty text when the file could not be made.
inline QString makeFileAtPathLimit(const QString &root, const QString &songName, const QByteArray &bytes)
{
    QString folder = root;
    while (folder.size() + 1 + 200 + 1 + songName.size() < 4096)
        folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    const int last = 4096 - int(folder.size()) - 1 - 1 - int(songName.size());
    if (last <= 0 || last >= 256)
        return {};
    folder += QLatin1Char('/') + QString(last, QLatin1Char('e'));
    const QStringList parts = folder.mid(root.size() + 1).split(QLatin1Char('/'));
    const int top = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    int fd = top;
    bool made = fd >= 0;
    for (const QString &part : parts) {
        if (!made)
            break;
        const QByteArray n = QFile::encodeName(part);
        const int next = ::mkdirat(fd, n.constData(), 0755) == 0 ? ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY)
                                                                 : -1;
        if (fd != top)
            ::close(fd);
        fd = next;
        made = fd >= 0;
    }
    if (made) {
        const QByteArray name = QFile::encodeName(songName);
        const int f = ::openat(fd, name.constData(), O_CREAT | O_WRONLY, 0644);
        made = f >= 0 && ::write(f, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
        if (f >= 0)
            ::close(f);
    }
    if (fd >= 0 && fd != top)
        ::close(fd);
    if (top >= 0)
        ::close(top);
    return made ? folder + QLatin1Char('/') + songName : QString();
}

}  // namespace tv::test
