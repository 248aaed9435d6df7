#pragma once
// Paths that are there but are no regular file, for the tests of refusing them:
//   "fifo"   a named pipe (opening it for reading or writing waits for the other end)
//   "folder" a folder
//
//   QVERIFY(tv::test::makeSpecialFile("fifo", path));
//   QVERIFY(tv::test::isSpecialFileOf("fifo", path));   // still that, afterwards

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace tv::test {

inline bool makeSpecialFile(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    return false;
}

inline bool isSpecialFileOf(const QString &kind, const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return kind == QLatin1String("fifo") ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode);
}

}  // namespace tv::test
