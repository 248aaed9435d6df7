#include "mountwatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace tv {

MountTableWatch::MountTableWatch(QObject *parent, const QString &table) : QObject(parent)
{
    m_fd = ::open(QFile::encodeName(table).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // The table's changes come as an exceptional condition (POLLPRI), not as data to read.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { onMarked(); });
}

MountTableWatch::~MountTableWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void MountTableWatch::onMarked()
{
    // The mark is taken back as the table is read through once from its start.
    char buffer[4096];
    ::lseek(m_fd, 0, SEEK_SET);
    while (::read(m_fd, buffer, sizeof buffer) > 0) {
    }
    emit changed();
}

}  // namespace tv
