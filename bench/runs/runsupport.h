#pragma once
// What the benchmarks of the runs share: a main window's stand-in over a catalogue, the
// generated tree of songs and the bare system calls the runs are measured against.

#include "../benchsupport.h"

#include "app/mainhost.h"
#include "app/programfolder.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/datasource.h"
#include "catalogue/recordset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench {

// The work folder made, and the program's folder and settings file kept in it.
inline void useWorkFolder(const QString &work)
{
    QDir().mkpath(work);
    tv::setProgramFolderOverride(work);
    tv::setSettingsFile(work + QStringLiteral("/settings.ini"));
}

class BenchHost : public tv::MainHost {
public:
    explicit BenchHost(const QString &catalogue)
    {
        source.setDatabaseName(catalogue);
        source.setRecordSource(QStringLiteral("tabData"));
        source.Refresh();
    }
    QWidget *hostWindow() override { return &window; }
    tv::DataSource &catalogueSource() override { return source; }
    std::shared_ptr<tv::Recordset> currentRecordset() override { return source.Recordset(); }
    void p_RefreshData() override { source.Refresh(); }
    void p_CheckDataForm() override {}
    void setProcessWindowOpen(bool open) override { tv::shared().bProcessActive = open; }
    void p_PlaymodeBtnDisable() override {}
    void p_PlaymodeBtnEnable() override {}
    void setWindowCaption(const QString &) override {}

    QWidget window;
    tv::DataSource source;
};

inline QStringList generate(const QString &root, int files, int folders)
{
    QStringList dirs;
    for (int d = 0; d < folders; ++d) {
        // Two levels, so the walk also recurses: 40 groups of folders.
        const QString dir =
            root
            + QStringLiteral("/group%1/folder%2").arg(d % 40, 2, 10, QLatin1Char('0')).arg(d, 4, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        dirs << dir;
    }
    for (int i = 0; i < files; ++i) {
        const QString dir = dirs.at(i % folders);
        QFile f(dir + QStringLiteral("/Song %1.mid").arg(i, 6, 10, QLatin1Char('0')));
        if (f.open(QIODevice::WriteOnly))
            f.write(songBytes(i));
        if (i % 20 == 0) {
            QFile txt(dir + QStringLiteral("/Song %1.TXT").arg(i, 6, 10, QLatin1Char('0')));
            if (txt.open(QIODevice::WriteOnly))
                txt.write("lyrics");
        }
    }
    return dirs;
}

inline bool isSong(const char *name)
{
    const size_t n = std::strlen(name);
    return n > 4 && name[0] != '.' && strcasecmp(name + n - 4, ".mid") == 0;
}

// One bare pass: list every folder below root; for each song open, read 320 bytes, close,
// stat, stat of the companion name. Returns seconds; *count the songs.
inline double barePass(const QByteArray &root, long *count)
{
    QElapsedTimer t;
    t.start();
    long n = 0;
    std::vector<QByteArray> stack{root};
    char buf[320];
    while (!stack.empty()) {
        const QByteArray dir = stack.back();
        stack.pop_back();
        DIR *d = ::opendir(dir.constData());
        if (!d)
            continue;
        std::vector<QByteArray> songs;
        while (const dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            if (e->d_type == DT_DIR)
                stack.push_back(dir + '/' + e->d_name);
            else if (isSong(e->d_name))
                songs.push_back(dir + '/' + e->d_name);
        }
        ::closedir(d);
        for (const QByteArray &p : songs) {
            struct stat st;
            const int fd = ::open(p.constData(), O_RDONLY);
            if (fd >= 0) {
                if (::read(fd, buf, sizeof buf) < 0)
                    std::perror("read");
                ::close(fd);
            }
            ::stat(p.constData(), &st);
            const QByteArray txt = p.left(p.size() - 3) + "TXT";
            ::stat(txt.constData(), &st);
            ++n;
        }
    }
    *count = n;
    return t.elapsed() / 1000.0;
}

// Bare work of the maintenance runs per record path: stat only (compare) or the reads too.
inline double bareRecords(const QStringList &paths, bool read)
{
    QElapsedTimer t;
    t.start();
    char buf[320];
    for (const QString &path : paths) {
        const QByteArray p = QFile::encodeName(path);
        struct stat st;
        ::stat(p.constData(), &st);
        if (!read)
            continue;
        const int fd = ::open(p.constData(), O_RDONLY);
        if (fd >= 0) {
            if (::read(fd, buf, sizeof buf) < 0)
                std::perror("read");
            ::close(fd);
        }
        const QByteArray txt = p.left(p.size() - 3) + "TXT";
        ::stat(txt.constData(), &st);
    }
    return t.elapsed() / 1000.0;
}

}  // namespace bench
