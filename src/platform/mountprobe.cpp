#include "mountprobe.h"

#include "fsioctl.h"
#include "volume.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tv {

namespace {

// Requests: one byte (the operation), four bytes of length, the path ('I': the mount point, a
// NUL, the device). Answers: 'F' one byte ('1' a regular file, '0' not); 'I' 256 bytes of
// label, the 17 bytes of FsUuid2 (length 0 where there is none) as the file system gives them,
// then label, UUID and type as libblkid finds them on the device (empty where this user may
// not read it), each NUL-terminated in a field of its own size.
constexpr size_t kMaxPath = 16384;
constexpr size_t kProbedLabel = 256, kProbedUuid = 64, kProbedType = 32;
constexpr size_t kIdsAnswer = 256 + sizeof(FsUuid2) + kProbedLabel + kProbedUuid + kProbedType;

// The helper's side. Only system calls and libblkid's probe from here on: it runs in a child
// forked from a program with threads, where nothing takes a lock another thread may have held
// (glibc's fork leaves malloc usable in the child, which is all the probe takes).
bool readAll(int fd, char *p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool writeAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

[[noreturn]] void serve()
{
    static char path[kMaxPath + 1];
    for (;;) {
        char head[5];
        if (!readAll(0, head, sizeof head))
            ::_exit(0);  // the program closed its end (or is gone)
        quint32 len = 0;
        std::memcpy(&len, head + 1, sizeof len);
        if (len > kMaxPath || !readAll(0, path, len))
            ::_exit(0);
        path[len] = '\0';
        if (head[0] == 'F') {
            struct stat st;
            const char yes = ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? '1' : '0';
            if (!writeAll(1, &yes, 1))
                ::_exit(0);
        } else {
            static char answer[kIdsAnswer];
            std::memset(answer, 0, kIdsAnswer);
            FsUuid2 u{};
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_DIRECTORY);
            if (fd >= 0) {
                if (::ioctl(fd, FS_IOC_GETFSLABEL, answer) != 0)
                    answer[0] = '\0';
                answer[255] = '\0';
                u.len = 16;
                if (::ioctl(fd, FS_IOC_GETFSUUID, &u) != 0 || u.len != 16)
                    u.len = 0;
                ::close(fd);
            }
            std::memcpy(answer + 256, &u, sizeof u);
            const char *device = path + std::strlen(path) + 1;
            char *probed = answer + 256 + sizeof u;
            if (device < path + len && *device)
                probeFileSystemInto(device, probed, kProbedLabel, probed + kProbedLabel, kProbedUuid,
                                    probed + kProbedLabel + kProbedUuid, kProbedType);
            if (!writeAll(1, answer, kIdsAnswer))
                ::_exit(0);
        }
    }
}

}  // namespace

MountProbe::~MountProbe()
{
    // The helper reads the end of its requests and ends (a helper held by its mount ends when
    // the mount lets it go).
    if (m_fd >= 0)
        ::close(m_fd);
}

void MountProbe::spend()
{
    m_spent = true;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool MountProbe::send(char op, const QByteArray &path)
{
    if (m_spent || size_t(path.size()) > kMaxPath)
        return false;
    if (!m_started) {
        m_started = true;
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            spend();
            return false;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            // Forked twice, so that the helper is nobody's child here: nothing waits for it,
            // and no zombie is left when it ends.
            if (::fork() != 0)
                ::_exit(0);
            ::dup2(sv[1], 0);
            ::dup2(sv[1], 1);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0)
                ::dup2(null, 2);
            // Tells the program who answers, so that it can tell waiting on a mount from
            // waiting for a processor.
            const pid_t self = ::getpid();
            if (!writeAll(1, reinterpret_cast<const char *>(&self), sizeof self))
                ::_exit(0);
            // No other file of the program stays open in it: a helper that hangs must not keep
            // the program's output (a pipe a script reads to its end) or its catalogue open.
            if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
                for (int fd = 3; fd < 65536; ++fd)
                    ::close(fd);
            serve();
        }
        ::close(sv[1]);
        m_fd = sv[0];
        if (child < 0) {
            spend();
            return false;
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // The helper's first words, before it touches any mount: its process id (none when it
        // could not be started, and the socket then ends).
        pid_t pid = 0;
        for (size_t got = 0; got < sizeof pid;) {
            const ssize_t r = ::read(m_fd, reinterpret_cast<char *>(&pid) + got, sizeof pid - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                spend();
                return false;
            }
            got += size_t(r);
        }
        m_pid = pid;
    }
    QByteArray request(5, Qt::Uninitialized);
    request[0] = op;
    const quint32 len = quint32(path.size());
    std::memcpy(request.data() + 1, &len, sizeof len);
    request += path;
    // The helper is idle (one that did not answer is given nothing more): the request fits.
    for (qsizetype done = 0; done < request.size();) {
        const ssize_t w = ::send(m_fd, request.constData() + done, size_t(request.size() - done), MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            spend();
            return false;
        }
        done += w;
    }
    return true;
}

bool MountProbe::helperRunnable() const
{
    // /proc/PID/stat: "PID (name) STATE ..."; the name may hold anything, the state follows
    // its last ')'.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(m_pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    const char *end = std::strrchr(text, ')');
    return end && end[1] == ' ' && end[2] == 'R';
}

bool MountProbe::receive(char *buffer, size_t size, Deadline deadline)
{
    using namespace std::chrono;
    // Only the time the helper spends waiting (on its mount, or anything but a processor)
    // counts against the deadline: on a busy machine a helper that is ready to run but not
    // yet given a processor has not failed to answer.
    milliseconds budget = duration_cast<milliseconds>(deadline - steady_clock::now());
    auto last = steady_clock::now();
    while (size > 0) {
        struct pollfd p {
            m_fd, POLLIN, 0
        };
        const int n = ::poll(&p, 1, int(std::clamp<qint64>(budget.count(), 10, 50)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            const auto now = steady_clock::now();
            const bool runnable = helperRunnable();
            if (!runnable)
                budget -= duration_cast<milliseconds>(now - last);
            last = now;
            if (budget.count() <= 0 && !runnable)
                return false;
            continue;
        }
        const ssize_t r = ::read(m_fd, buffer, size);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        buffer += r;
        size -= size_t(r);
        last = steady_clock::now();
    }
    return true;
}

std::optional<bool> MountProbe::isFile(const QByteArray &path, Deadline deadline)
{
    if (!send('F', path))
        return std::nullopt;
    char yes = 0;
    if (!receive(&yes, 1, deadline)) {
        spend();
        return std::nullopt;
    }
    return yes == '1';
}

std::vector<std::optional<bool>> MountProbe::areFiles(const QList<QByteArray> &paths, std::chrono::milliseconds limit)
{
    // Far below what a local socket holds, so that neither a request nor an answer ever waits
    // to be sent (the socket counts every message with an overhead of about a kilobyte).
    constexpr qsizetype kInFlight = 32 * 1024;
    constexpr qsizetype kInFlightCount = 32;
    std::vector<std::optional<bool>> answers(size_t(paths.size()));
    qsizetype sent = 0, inFlight = 0;
    for (qsizetype got = 0; got < paths.size(); ++got) {
        while (sent < paths.size()
               && (sent == got || (sent - got < kInFlightCount && inFlight + 5 + paths.at(sent).size() <= kInFlight))) {
            if (!send('F', paths.at(sent))) {
                spend();  // the answers in flight are not waited for
                return answers;
            }
            inFlight += 5 + paths.at(sent).size();
            ++sent;
        }
        char yes = 0;
        if (!receive(&yes, 1, std::chrono::steady_clock::now() + limit)) {
            spend();
            return answers;
        }
        inFlight -= 5 + paths.at(got).size();
        answers[size_t(got)] = yes == '1';
    }
    return answers;
}

void MountProbe::askIds(const QByteArray &mountPoint, const QByteArray &device)
{
    send('I', mountPoint + '\0' + device);
}

std::optional<ProbedIds> MountProbe::ids(Deadline deadline)
{
    char answer[kIdsAnswer];
    if (m_spent || !receive(answer, sizeof answer, deadline)) {
        spend();
        return std::nullopt;
    }
    answer[255] = '\0';
    FsUuid2 u;
    std::memcpy(&u, answer + 256, sizeof u);
    const char *probed = answer + 256 + sizeof u;
    auto field = [](const char *f, size_t size) { return QString::fromUtf8(f, qsizetype(::strnlen(f, size))); };
    ProbedIds ids;
    ids.label = QString::fromUtf8(answer).trimmed();
    ids.uuid = u.len == 16 ? uuidText(QByteArrayView(reinterpret_cast<const char *>(u.uuid), 16)) : QString();
    // What the file system says first; the device fills in what it does not.
    if (ids.label.isEmpty() && ids.uuid.isEmpty()) {
        ids.label = field(probed, kProbedLabel).trimmed();
        ids.uuid = field(probed + kProbedLabel, kProbedUuid);
    }
    ids.fsType = field(probed + kProbedLabel + kProbedUuid, kProbedType);
    return ids;
}

}  // namespace tv
