#pragma once
// A tmpfs of its own at a folder (a second disk, or a small one that fills up); unmounted when
// it goes. mounted() is false where the machine does not let the test mount, and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

namespace tv::test {

class TmpfsMount {
public:
    // options as mount(8) takes them: "size=1m".
    explicit TmpfsMount(const QString &path, const QByteArray &options = "size=1m") : m_path(path)
    {
        QDir().mkpath(path);
        m_mounted = ::mount("tvtest", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;
    bool mounted() const { return m_mounted; }
    static QString skipReason()
    {
        return QStringLiteral("the machine does not let the test mount a tmpfs (it needs root)");
    }
    // The source mountinfo lists for it.
    static QString source() { return QStringLiteral("tvtest"); }

private:
    QString m_path;
    bool m_mounted = false;
};

}  // namespace tv::test
