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

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/mount.h>

#include "tmpfsmount.h"

namespace tv::test {

class FuseShare {
public:
    FuseShare(const QString &folder, const QString &mountPoint, const QString &fsname, const QString &subtype,
              const QStringList &more = {})
        : m_at(QFile::encodeName(mountPoint)), m_type("fuse." + subtype.toUtf8())
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            m_skip = QStringLiteral("/dev/fuse is missing: this machine (or container) offers no FUSE, so no share can be mounted");
            return;
        }
        const QString python = QStringLiteral("/usr/bin/python3");
        if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import fusepy")}) != 0) {
            m_skip = QStringLiteral("the FUSE share needs /usr/bin/python3 with fusepy (Debian package python3-fusepy)");
            return;
        }
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(python, QStringList{qEnvironmentVariable("TV_SOURCE_DIR") + QStringLiteral("/tests/support/sharefs.py"),
                                folder, mountPoint, fsname, subtype} + more);
        QElapsedTimer waited;
        waited.start();
        while (!listed() && m_server.state() != QProcess::NotRunning && waited.elapsed() < 10000)
            QTest::qWait(50);
        if (!listed())
            m_skip = QStringLiteral("the FUSE share did not mount (mounting needs root or the fuse group, and a kernel with FUSE)");
    }
    ~FuseShare()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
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
    QProcess m_server;
    QString m_skip;
};

}  // namespace tv::test
