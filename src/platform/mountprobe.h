#pragma once
// Looking at files of a mount that may not answer. A FUSE or network mount whose server is gone
// holds whoever touches it in the kernel, uninterruptibly: a thread of this program held there
// would also hold the program's end (a process is gone only when all its threads are). So the
// files are looked at by a small helper process of its own (forked once a probe is first used,
// and detached from this program: not its child, holding none of its files but the socket
// it is asked and answers through), and this program waits for each answer only until a
// deadline, counting only the time the helper waits on something else than a processor (a
// busy machine makes no answering disk look dead). A helper that has not answered by then is
// left where it hangs; the probe is spent and answers nothing more.
//
//   MountProbe probe;
//   std::optional<bool> f = probe.isFile(path, std::chrono::steady_clock::now() + kMountAnswerLimit);
//   if (!f) ...   // the mount did not answer in time

#include "volume.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <sys/types.h>
#include <optional>
#include <vector>

namespace tv {

using Deadline = std::chrono::steady_clock::time_point;

// How long the program waits for a mount's answer before it counts as not answering.
inline constexpr std::chrono::milliseconds kMountAnswerLimit{1000};

class MountProbe {
public:
    MountProbe() = default;
    ~MountProbe();
    MountProbe(const MountProbe &) = delete;
    MountProbe &operator=(const MountProbe &) = delete;

    // Whether path is a regular file (symbolic links followed), as stat says.
    std::optional<bool> isFile(const QByteArray &path, Deadline deadline);
    // The same for many paths, asked without waiting for each answer (a few kilobytes of
    // requests in flight, which the socket holds even when the helper hangs). Each answer is
    // waited for at most limit after the one before it; after the first that does not come,
    // the probe is spent and that path and the rest have no answer.
    std::vector<std::optional<bool>> areFiles(const QList<QByteArray> &paths, std::chrono::milliseconds limit);

    // Label and UUID as the file system mounted at mountPoint gives them (FS_IOC_GETFSLABEL,
    // FS_IOC_GETFSUUID), else as libblkid finds them on its device where this user may read
    // it; the type as libblkid finds it there (empty where it cannot); the two halves, for
    // several probes asked at once.
    void askIds(const QByteArray &mountPoint, const QByteArray &device);
    std::optional<ProbedIds> ids(Deadline deadline);

    bool spent() const { return m_spent; }

private:
    bool send(char op, const QByteArray &path);
    bool receive(char *buffer, size_t size, Deadline deadline);
    void spend();
    // True while the helper is running or ready to run, not waiting (on its mount).
    bool helperRunnable() const;

    int m_fd = -1;
    pid_t m_pid = 0;  // the socket the helper is asked and answers through
    bool m_started = false;
    bool m_spent = false;
};

}  // namespace tv
