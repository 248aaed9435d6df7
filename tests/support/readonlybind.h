#pragma once
// A read-only view of a folder at another place (a bind mount remounted read-only), as a
// write-protected disk. It binds the superuser too, whom file permissions do not stop; where
// the machine does not let the test mount, mounted() is false and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

namespace tv::test {

class ReadOnlyBind {
public:
    ReadOnlyBind(const QString &folder, const QString &at) : m_at(QFile::encodeName(at))
    {
        QDir().mkpath(at);
        if (::mount(QFile::encodeName(folder).constData(), m_at.constData(), nullptr, MS_BIND, nullptr) != 0)
            return;
        m_bound = true;
        m_mounted = ::mount(nullptr, m_at.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyBind()
    {
        if (m_bound)
            ::umount2(m_at.constData(), MNT_DETACH);
    }
    ReadOnlyBind(const ReadOnlyBind &) = delete;
    ReadOnlyBind &operator=(const ReadOnlyBind &) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_at;
    bool m_bound = false;
    bool m_mounted = false;
};

}  // namespace tv::test
