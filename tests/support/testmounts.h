#pragma once
// Real mounts for tests of disks without a label, each unmounted when its object goes.
//
// TmpfsMount (tmpfsmount.h): a small tmpfs at a folder (needs root; mounted() is false elsewhere).
//
// FuseShare: a network share: a local folder served through FUSE (tests/support/sharefs.py,
// Debian's python3-fusepy) and mounted as a file system of type fuse.<subtype> whose source is
// fsname, as SSHFS mounts "nas:/music". Where the machine cannot mount it, skipReason() says
// why and the test skips.
//
//   tv::test::FuseShare share(folder, mountPoint, "nas:/music", "sshfs");
//   if (!share.mounted())
//       QSKIP(qPrintable(share.skipReason()));
//
// more: sharefs.py's options: "--writable", "--direct-io" (no shared memory maps of its files),
// "--hold" NAME CONTROL (a reader held at the file NAME until the test lets it go; see there).
// FuseShare::Silent ("--silent") makes a share whose server is gone: every look at its files (its root
// among them) waits in the kernel, unkillably, until the share ends. Mount one only inside
// the test's own mount namespace (privateMounts), so that no other program on the machine
// meets it.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "tmpfsmount.h"

namespace tv::test {

class FuseShare {
public:
    static inline const QStringList kSilent{QStringLiteral("--silent")};
    FuseShare(const QString &folder, const QString &mountPoint, const QString &fsname, const QString &subtype,
              const QStringList &more = {})
        : m_at(QFile::encodeName(mountPoint)), m_type("fuse." + subtype.toUtf8()),
          m_silent(more.contains(QStringLiteral("--silent")))
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            m_skip = QStringLiteral(
                "/dev/fuse is missing: this machine (or container) offers no FUSE, so no share can be mounted");
            return;
        }
        const QString python = QStringLiteral("/usr/bin/python3");
        if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import fusepy")}) != 0) {
            m_skip = QStringLiteral(
                "the FUSE share needs /usr/bin/python3 with fusepy (Debian package python3-fusepy)");
            return;
        }
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(python,
                       QStringList{qEnvironmentVariable("TV_SOURCE_DIR") + QStringLiteral("/tests/support/sharefs.py"),
                                   folder, mountPoint, fsname, subtype}
                           + more);
        QElapsedTimer waited;
        waited.start();
        while (!listed() && m_server.state() != QProcess::NotRunning && waited.elapsed() < 10000)
            QTest::qWait(50);
        if (!listed())
            m_skip = QStringLiteral(
                "the FUSE share did not mount (mounting needs root or the fuse group, and a kernel with FUSE)");
    }
    ~FuseShare()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        if (m_silent) {
            // Its server's end aborts what waits on the share; only then can it go.
            m_server.kill();
            m_server.waitForFinished();
        }
        ::umount2(m_at.constData(), MNT_DETACH);
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    FuseShare(const FuseShare &) = delete;
    FuseShare &operator=(const FuseShare &) = delete;

    bool mounted() const { return m_skip.isEmpty(); }
    QString skipReason() const { return m_skip; }

private:
    // Whether mountinfo lists the share at its mount point.
    bool listed() const
    {
        QFile f(QStringLiteral("/proc/self/mountinfo"));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            const qsizetype dash = fields.indexOf(QByteArray("-"));
            if (fields.size() > 4 && dash > 0 && dash + 1 < fields.size() && fields.at(4) == m_at
                && fields.at(dash + 1) == m_type)
                return true;
        }
        return false;
    }

    QByteArray m_at;
    QByteArray m_type;
    bool m_silent = false;
    QProcess m_server;
    QString m_skip;
};

// Puts the calling thread, and the processes it starts from now on, in a mount namespace of
// its own whose mounts nobody else sees (nor the other way round, for mounts made later).
// Empty on success, else why not (it needs root).
inline QString privateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("the test cannot have mounts of its own (unshare(CLONE_NEWNS) needs root): %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("the test's mounts cannot be made private: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

}  // namespace tv::test
