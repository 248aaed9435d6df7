#pragma once
// A labelled ext4 image on a loop device, mounted at a folder of its own (needs root and
// mkfs.ext4; mount() gives an empty folder where the machine refuses).
//
//   tv::test::LabelledDisk disk(tv::test::LabelledDisk::uniqueLabel("TVS"));
//   const QString at = disk.mount("at");

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

namespace tv::test {

class LabelledDisk {
public:
    explicit LabelledDisk(const QString &label)
    {
        m_image = m_dir.filePath(QStringLiteral("disk.img"));
        QFile f(m_image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(8 << 20))
            return;
        f.close();
        m_ready = QProcess::execute(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-L", label, m_image}) == 0;
    }
    ~LabelledDisk() { unmount(); }
    // A label no other run of the test on this machine carries at the same time: two mounted
    // disks of one name are ambiguous, and the commands rightly refuse to guess between them.
    static QString uniqueLabel(const QString &prefix)
    {
        return prefix + QString::number(QCoreApplication::applicationPid());
    }
    // Mounts it at a new folder; the folder, or empty where the machine refuses loop mounts.
    QString mount(const QString &name)
    {
        if (!m_ready || ::geteuid() != 0)
            return QString();
        const QString point = m_dir.filePath(name);
        QDir().mkpath(point);
        if (QProcess::execute(QStringLiteral("mount"), {"-o", "loop", m_image, point}) != 0)
            return QString();
        m_mounted = point;
        return point;
    }
    // The folder that holds the image and the mount points.
    QString folder() const { return m_dir.path(); }
    void unmount()
    {
        if (!m_mounted.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {m_mounted});
        m_mounted.clear();
    }

private:
    QTemporaryDir m_dir;
    QString m_image;
    QString m_mounted;
    bool m_ready = false;
};

}  // namespace tv::test
