#include "contentclasses.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tv::cli {

namespace {

// The first block: most songs differ early, and most song files are no larger.
constexpr qint64 kFirstBlock = 4096;
// The chunks after it.
constexpr qint64 kChunk = 64 * 1024;
// Files held open at once; beyond, each read opens its file and closes it again.
constexpr int kMaxOpen = 64;
// Parts of a set told apart by comparing bytes; beyond, by hashing them.
constexpr size_t kIndexed = 8;

class Files {
public:
    explicit Files(const QList<QString> &paths) : m_files(size_t(paths.size()))
    {
        for (qsizetype i = 0; i < paths.size(); ++i)
            m_files[size_t(i)].path = QFile::encodeName(paths.at(i));
    }
    ~Files()
    {
        for (File &f : m_files)
            closeFile(f);
    }
    Files(const Files &) = delete;
    Files &operator=(const Files &) = delete;

    // Opens the file and takes its size: false for no regular file.
    bool open(qsizetype i)
    {
        File &f = m_files[size_t(i)];
        if (f.path.isEmpty() || !reopen(f))
            return false;
        struct stat st;
        if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            closeFile(f);
            return false;
        }
        f.size = st.st_size;
        if (m_open > kMaxOpen)
            closeFile(f);
        return true;
    }
    qint64 size(qsizetype i) const { return m_files[size_t(i)].size; }

    // length bytes from offset into buffer: false when they cannot all be read.
    bool read(qsizetype i, qint64 offset, qint64 length, QByteArray *buffer)
    {
        File &f = m_files[size_t(i)];
        if (f.fd < 0 && !reopen(f))
            return false;
        buffer->resize(length);
        qint64 done = 0;
        bool ok = true;
        while (done < length) {
            const ssize_t n = ::pread(f.fd, buffer->data() + done, size_t(length - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += n;
        }
        if (!ok || m_open > kMaxOpen)
            closeFile(f);
        return ok;
    }
    void close(qsizetype i) { closeFile(m_files[size_t(i)]); }

private:
    struct File {
        QByteArray path;
        int fd = -1;
        qint64 size = 0;
    };
    bool reopen(File &f)
    {
        do
            f.fd = ::open(f.path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        while (f.fd < 0 && errno == EINTR);
        if (f.fd < 0)
            return false;
        ++m_open;
        return true;
    }
    void closeFile(File &f)
    {
        if (f.fd < 0)
            return;
        ::close(f.fd);
        f.fd = -1;
        --m_open;
    }

    std::vector<File> m_files;
    int m_open = 0;
};

}  // namespace

QList<qsizetype> contentClasses(const QList<QString> &paths)
{
    QList<qsizetype> first(paths.size(), -1);
    Files files(paths);
    // Files of equal size, in the order of the paths.
    std::map<qint64, std::vector<qsizetype>> bySize;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (files.open(i))
            bySize[files.size(i)].push_back(i);
    }
    // A set of files equal up to offset; those equal to its end are one content.
    struct Pending {
        std::vector<qsizetype> members;
        qint64 offset;
    };
    std::vector<Pending> pending;
    auto settle = [&](const std::vector<qsizetype> &members) {
        for (const qsizetype m : members) {
            first[m] = members.front();
            files.close(m);
        }
    };
    auto carryOn = [&](std::vector<qsizetype> members, qint64 offset) {
        if (members.size() < 2 || offset >= files.size(members.front()))
            settle(members);
        else
            pending.push_back(Pending{std::move(members), offset});
    };
    for (auto &[size, members] : bySize)
        carryOn(std::move(members), 0);
    QByteArray buffer;
    while (!pending.empty()) {
        const Pending p = std::move(pending.back());
        pending.pop_back();
        const qint64 size = files.size(p.members.front());
        const qint64 length = qMin(p.offset == 0 ? kFirstBlock : kChunk, size - p.offset);
        // The parts of the set by the bytes of this stretch, each in the order of the paths.
        // Mostly one or two: each member is compared with the first of each part (the bytes
        // of a few parts are compared faster than all are hashed); from kIndexed parts on, they
        // are found by their bytes' hash.
        struct Part {
            QByteArray bytes;
            std::vector<qsizetype> members;
        };
        std::vector<Part> parts;
        QHash<QByteArray, size_t> indexed;
        for (const qsizetype m : p.members) {
            if (!files.read(m, p.offset, length, &buffer))
                continue;  // not compared: its first stays -1
            size_t part = parts.size();
            if (parts.size() < kIndexed) {
                for (size_t k = 0; k < parts.size(); ++k) {
                    if (parts[k].bytes == buffer) {
                        part = k;
                        break;
                    }
                }
            } else {
                if (indexed.isEmpty())
                    for (size_t k = 0; k < parts.size(); ++k)
                        indexed.insert(parts[k].bytes, k);
                part = indexed.value(buffer, parts.size());
            }
            if (part == parts.size()) {
                if (!indexed.isEmpty())
                    indexed.insert(buffer, part);
                parts.push_back(Part{buffer, {}});
            }
            parts[part].members.push_back(m);
        }
        // Kept in order, so that the first path of a content is its class's name.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            carryOn(std::move(it->members), p.offset + length);
    }
    return first;
}

}  // namespace tv::cli
