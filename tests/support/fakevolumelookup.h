#pragma once
// A volume lookup for tests: disks are folder prefixes with a label (empty: unlabelled) or an
// error number. The longest prefix that holds a path decides; a path under no prefix gets the
// default. Installs itself and goes back to the real lookup when it goes.
//
//   tv::test::FakeVolumeLookup vols;
//   vols.setLabel(dir.path(), "MUSIC1");
//   vols.setError(dir.path() + "/stick", 71);
//
// Records every path asked, so tests can see which path the lookup was given.

#include "platform/tverror.h"
#include "platform/volume.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tv::test {

class FakeVolumeLookup : public VolumeLookup {
public:
    explicit FakeVolumeLookup(const QString &defaultLabel = QString()) : m_default(defaultLabel)
    {
        setVolumeLookup(this);
    }
    ~FakeVolumeLookup() override { setVolumeLookup(nullptr); }
    FakeVolumeLookup(const FakeVolumeLookup &) = delete;
    FakeVolumeLookup &operator=(const FakeVolumeLookup &) = delete;

    void setDefault(const QString &label) { m_default = label; }
    void setLabel(const QString &prefix, const QString &label) { m_disks[prefix] = Disk{label, 0}; }
    void setError(const QString &prefix, int number) { m_disks[prefix] = Disk{QString(), number}; }
    const QStringList &asked() const { return m_asked; }

    QString volumeLabel(const QString &path) const override
    {
        m_asked.append(path);
        const Disk *best = nullptr;
        qsizetype bestLen = -1;
        for (auto it = m_disks.cbegin(); it != m_disks.cend(); ++it) {
            const QString &p = it.key();
            const bool holds = path == p
                               || (path.startsWith(p)
                                   && (p.endsWith(QLatin1Char('/')) || path.at(p.size()) == QLatin1Char('/')));
            if (holds && p.size() > bestLen) {
                best = &it.value();
                bestLen = p.size();
            }
        }
        if (!best)
            return m_default;
        if (best->error != 0)
            throw TvError(best->error, description(best->error));
        return best->label;
    }

    // A mount is named as its mount point would be; one whose lookup fails has no name.
    FileSystemIds mountedIds(const QList<MountEntry> &, const MountEntry &entry) const override
    {
        FileSystemIds ids;
        try {
            ids.label = volumeLabel(QFile::decodeName(entry.mountPoint));
        } catch (const TvError &) {
        }
        return ids;
    }

    static QString description(int number)
    {
        switch (number) {
        case 68: return QStringLiteral("No such device");
        case 70: return QStringLiteral("Permission denied");
        case 71: return QStringLiteral("Input/output error");
        default: return QStringLiteral("Volume lookup failed");
        }
    }

private:
    struct Disk {
        QString label;
        int error = 0;
    };
    QString m_default;
    QMap<QString, Disk> m_disks;
    mutable QStringList m_asked;
};

}  // namespace tv::test
