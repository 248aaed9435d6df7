#pragma once
// Word of every change of this process's mount table: a disk mounted or unmounted, a share
// attached or gone. The kernel marks /proc/self/mountinfo as changed (POLLPRI) whenever the
// table changes, and the watch waits for that mark in the event loop: nothing is polled, and
// no mount is touched, so a share that does not answer holds nobody up.
//
//   MountTableWatch watch;
//   QObject::connect(&watch, &MountTableWatch::changed, [] { ... read the table again ... });

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace tv {

class MountTableWatch : public QObject {
    Q_OBJECT
public:
    // table: the mount table to watch (another one for tests).
    explicit MountTableWatch(QObject *parent = nullptr, const QString &table = QStringLiteral("/proc/self/mountinfo"));
    ~MountTableWatch() override;

    // False when the table could not be opened: no change is told then.
    bool watching() const { return m_fd >= 0; }

signals:
    void changed();

private:
    void onMarked();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

}  // namespace tv
