#include "diskmap.h"

#include "platform/mountprobe.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <vector>

#include <sys/sysmacros.h>

namespace tv {

namespace {

bool isUnder(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path.startsWith(mountPoint)
           && (path.size() == mountPoint.size() || path.at(mountPoint.size()) == QLatin1Char('/'));
}

QString joined(const QString &mountPoint, const QString &tail)
{
    return mountPoint.endsWith(QLatin1Char('/')) ? mountPoint + tail : mountPoint + QLatin1Char('/') + tail;
}

// What was found of a record's song on one disk.
struct Found {
    bool answered = true;  // false: the disk did not answer in time
    QString path;          // empty: not found
    int tailParts = 0;     // 0: longName itself; else the parts of the tail found
};

// On one disk: longName itself where it lies on it, else the shortest tail of longName below
// its mount point; every look through probe.
Found findOn(MountProbe &probe, const QString &longName, const QString &mountPoint)
{
    auto isFile = [&](const QString &path) {
        return probe.isFile(QFile::encodeName(path), std::chrono::steady_clock::now() + kMountAnswerLimit);
    };
    if (isUnder(longName, mountPoint)) {
        const std::optional<bool> exact = isFile(longName);
        if (!exact)
            return Found{false, {}, 0};
        if (*exact)
            return Found{true, longName, 0};
    }
    const QStringList parts = longName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString tail;
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        tail = tail.isEmpty() ? parts[i] : parts[i] + QLatin1Char('/') + tail;
        const QString candidate = joined(mountPoint, tail);
        const std::optional<bool> there = isFile(candidate);
        if (!there)
            return Found{false, {}, 0};
        if (*there)
            return Found{true, candidate, int(parts.size() - i)};
    }
    return Found{};
}

}  // namespace

QString notAnsweringText(const QString &mountPoint)
{
    return QStringLiteral("the disk mounted at '%1' does not answer: its songs count as not at hand").arg(mountPoint);
}

struct DiskMap::Answers {
    std::mutex mutex;
    QHash<quint64, std::shared_ptr<MountProbe>> probes;
    QStringList dead;
};

QList<MountedDisk> namedDisks(const QList<MountEntry> &mounts, const MountNamer &name)
{
    // A file system mounted more than once (bind mounts) is one disk: its primary mount stands
    // for it.
    QList<MountedDisk> out;
    QHash<quint64, bool> seen;
    for (const MountEntry &m : mounts) {
        const quint64 dev = quint64(makedev(m.major, m.minor));
        if (seen.contains(dev))
            continue;
        seen.insert(dev, true);
        const MountEntry &primary = mounts.at(primaryMountOf(mounts, m.major, m.minor));
        const QString n = name(primary);
        if (!n.isEmpty())
            out.append(MountedDisk{n, QFile::decodeName(primary.mountPoint), dev});
    }
    return out;
}

DiskMap DiskMap::current(const GivenNames &given, const CataloguedName &catalogued)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    QByteArray text;
    if (table.open(QIODevice::ReadOnly))
        text = table.readAll();  // a /proc file: read to the end of what read gives
    const QList<MountEntry> mounts = parseMountInfo(text);

    // What the tables tell; the block devices they say nothing of are asked through their
    // mounts, all at once, for one limit together.
    QHash<quint64, FileSystemIds> ids;
    struct Asking {
        quint64 device;
        QByteArray mountPoint;
        QByteArray blockDevice;
        std::unique_ptr<MountProbe> probe;
    };
    std::vector<Asking> asking;
    for (int i = 0; i < mounts.size(); ++i) {
        const MountEntry &m = mounts.at(i);
        if (primaryMountOf(mounts, m.major, m.minor) != i)
            continue;
        const quint64 dev = quint64(makedev(m.major, m.minor));
        FileSystemIds found = volumeLookup().mountedIds(mounts, m);
        ids.insert(dev, found);
        if (!found.complete)
            asking.push_back(Asking{dev, m.mountPoint, found.device, std::make_unique<MountProbe>()});
    }
    for (Asking &a : asking)
        a.probe->askIds(a.mountPoint, a.blockDevice);
    const Deadline deadline = std::chrono::steady_clock::now() + kMountAnswerLimit;
    for (Asking &a : asking) {
        const std::optional<ProbedIds> answer = a.probe->ids(deadline);
        if (!answer)
            continue;  // not answering: what the tables told stays
        // What the file system or its device says now goes before what a cache said.
        FileSystemIds &asked = ids[a.device];
        if (!answer->label.isEmpty() || !answer->uuid.isEmpty()) {
            asked.label = answer->label;
            asked.uuid = answer->uuid;
        }
        if (!answer->fsType.isEmpty())
            asked.fsType = answer->fsType;
        asked.serial = serialOf(asked.fsType, asked.label, asked.uuid);
    }
    return DiskMap(namedDisks(mounts, [&](const MountEntry &m) {
        const FileSystemIds f = ids.value(quint64(makedev(m.major, m.minor)));
        return !f.name().isEmpty() ? knownName(f.name(), f.serial, catalogued) : given.value(f.identity);
    }));
}

DiskMap::DiskMap(const QList<MountedDisk> &disks) : m_answers(std::make_shared<Answers>())
{
    for (const MountedDisk &d : disks)
        m_byName[d.name].append(d);
}

QStringList DiskMap::mountPoints(const QString &name) const
{
    QStringList out;
    for (const MountedDisk &d : m_byName.value(name))
        out << d.mountPoint;
    return out;
}

std::shared_ptr<MountProbe> DiskMap::probeOf(quint64 device) const
{
    std::lock_guard lock(m_answers->mutex);
    std::shared_ptr<MountProbe> &p = m_answers->probes[device];
    if (!p)
        p = std::make_shared<MountProbe>();
    return p;
}

QString DiskMap::currentPath(const QString &longName, const QString &diskVolume) const
{
    const auto disks = m_byName.constFind(diskVolume);
    if (disks == m_byName.constEnd() || longName.isEmpty())
        return QString();
    QString best;
    int bestParts = 0;
    for (const MountedDisk &d : *disks) {
        const std::shared_ptr<MountProbe> probe = probeOf(d.device);
        if (probe->spent())
            continue;
        const Found found = findOn(*probe, longName, d.mountPoint);
        if (!found.answered) {
            std::lock_guard lock(m_answers->mutex);
            m_answers->dead.append(d.mountPoint);
            continue;
        }
        if (found.path.isEmpty())
            continue;
        if (found.tailParts == 0)
            return found.path;  // the very file the record names
        if (best.isEmpty() || found.tailParts < bestParts) {
            best = found.path;
            bestParts = found.tailParts;
        }
    }
    return best;
}

QStringList DiskMap::currentPaths(const QList<std::pair<QString, QString>> &songs) const
{
    QStringList paths(songs.size());
    // The songs whose name lies on the one disk of their name, by that disk's device: their
    // names are asked about together. The others, and those not found under their own name,
    // are looked for one by one.
    struct Asked {
        const MountedDisk *disk = nullptr;
        QList<qsizetype> songs;
        QList<QByteArray> names;
    };
    QHash<quint64, Asked> asked;
    QList<qsizetype> oneByOne;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const auto disks = m_byName.constFind(songs[i].second);
        if (disks == m_byName.constEnd() || songs[i].first.isEmpty())
            continue;
        if (disks->size() != 1 || !isUnder(songs[i].first, disks->first().mountPoint)) {
            oneByOne << i;
            continue;
        }
        Asked &a = asked[disks->first().device];
        a.disk = &disks->first();
        a.songs << i;
        a.names << QFile::encodeName(songs[i].first);
    }
    for (const Asked &a : std::as_const(asked)) {
        const std::shared_ptr<MountProbe> probe = probeOf(a.disk->device);
        if (probe->spent())
            continue;
        const std::vector<std::optional<bool>> answers = probe->areFiles(a.names, kMountAnswerLimit);
        for (qsizetype k = 0; k < a.songs.size(); ++k) {
            const std::optional<bool> &answer = answers[size_t(k)];
            if (!answer) {
                std::lock_guard lock(m_answers->mutex);
                m_answers->dead.append(a.disk->mountPoint);
                break;
            }
            if (*answer)
                paths[a.songs[k]] = songs[a.songs[k]].first;
            else
                oneByOne << a.songs[k];
        }
    }
    for (const qsizetype i : std::as_const(oneByOne))
        paths[i] = currentPath(songs[i].first, songs[i].second);
    return paths;
}

QStringList DiskMap::notAnswering() const
{
    std::lock_guard lock(m_answers->mutex);
    return m_answers->dead;
}

}  // namespace tv
