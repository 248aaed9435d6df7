// tunevault-cli duplicates [--catalogue FILE] [--format json|text]: groups of records that hold the
// same song in different places. Records whose size, MIDI format, track count, tempo, key, time
// signature, copyright and title are equal (texts compared as find mode compares them) are
// candidates; the contents of the group's files at hand now are compared and a group whose files
// differ is split, each part keeping the songs whose content could not be compared. Each group
// says whether its contents were confirmed, each song whether its content was compared.
// Nothing is written to the catalogue.

#include "clicommand.h"
#include "diskanswers.h"
#include "commandline.h"

#include "catalogue/collation.h"
#include "catalogue/database.h"
#include "catalogue/fieldnames.h"
#include "catalogue/recordquery.h"
#include "catalogue/volumenames.h"
#include "export/diskmap.h"
#include "export/recordwriter.h"
#include "platform/tverror.h"

#include <QCryptographicHash>
#include <QFile>

#include <array>
#include <map>
#include <string>

namespace tv::cli {

namespace {

int runDuplicates(const QStringList &args);
const Registration duplicatesCommand({"duplicates", "duplicates [--catalogue FILE] [--format json|text]", runDuplicates});

const QStringList kFacts{tv::fieldname::FileSize,       tv::fieldname::MidiFormat, tv::fieldname::NumberOfTracks,
                         tv::fieldname::Tempo,          tv::fieldname::KeySign,    tv::fieldname::TimeSign,
                         tv::fieldname::CopyrightNotice, tv::fieldname::Title};
constexpr int kLongName = 8;   // columns read after the facts
constexpr int kDisk = 9;

struct Song {
    QString longName;
    QVariant disk;
    bool reachable = false;   // its disk is mounted and the file is there
    bool compared = false;    // its whole content was read and compared
};

struct Group {
    QList<Song> songs;
    bool confirmed = false;
};

// The facts of a group's first record, held while the records after it are compared with it
// (texts in the catalogue's order, which groups them as the query sorted them).
class Facts {
public:
    void take(const RecordQuery &q)
    {
        for (int i = 0; i < kFactCount; ++i) {
            const RecordCell c = q.cell(i);
            m_cells[i] = c;
            m_texts[i].assign(c.text.data(), size_t(c.text.size()));
        }
    }
    bool same(const RecordQuery &q) const
    {
        for (int i = 0; i < kFactCount; ++i) {
            const RecordCell c = q.cell(i);
            const RecordCell &m = m_cells[i];
            if (c.kind != m.kind)
                return false;
            if ((c.kind == RecordCell::Integer && c.integer != m.integer) || (c.kind == RecordCell::Real && c.real != m.real))
                return false;
            if (c.kind == RecordCell::Text && collateCompare(std::string_view(c.text.data(), size_t(c.text.size())), m_texts[i]) != 0)
                return false;
        }
        return true;
    }

private:
    static constexpr int kFactCount = 8;
    std::array<RecordCell, kFactCount> m_cells{};
    std::array<std::string, kFactCount> m_texts;
};

Song songOf(const RecordQuery &q)
{
    const RecordCell disk = q.cell(kDisk);
    return Song{QString::fromUtf8(q.cell(kLongName).text),
                disk.kind == RecordCell::Null ? QVariant() : QVariant(QString::fromUtf8(disk.text)), false};
}

// The file's whole contents as a digest; empty when it cannot be read to its end.
QByteArray contentDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return QByteArray();
    return h.result();
}

// A candidate group as it is output, split by content where its files can be compared. Each set
// of songs at hand with equal contents is a group, together with every song whose content could
// not be compared (not at hand, or not readable): any of those may be the same song. A song at
// hand whose content differs from every other one at hand is in a group only where such songs
// share its facts; with none, it was shown to be no copy of any and is left out.
QList<Group> resolveGroup(const QList<Song> &records, const DiskMap &disks)
{
    QList<Song> songs;
    QList<QByteArray> digests;   // of songs' contents, empty for those not compared
    QList<QByteArray> order;     // the distinct contents, as first met
    qsizetype notCompared = 0;
    for (Song s : records) {
        const QString path = disks.currentPath(s.longName, s.disk.toString());
        s.reachable = !path.isEmpty();
        const QByteArray digest = s.reachable ? contentDigest(path) : QByteArray();
        s.compared = !digest.isEmpty();
        if (s.compared && !order.contains(digest))
            order << digest;
        notCompared += s.compared ? 0 : 1;
        songs << s;
        digests << digest;
    }
    if (order.isEmpty())
        return {Group{songs, false}};
    QList<Group> out;
    for (const QByteArray &d : order) {
        Group g;
        qsizetype equal = 0;
        for (qsizetype i = 0; i < songs.size(); ++i) {
            if (digests[i].isEmpty() || digests[i] == d)
                g.songs << songs[i];
            equal += digests[i] == d ? 1 : 0;
        }
        g.confirmed = equal >= 2;
        if (equal + notCompared >= 2)
            out << g;
    }
    return out;
}

QString jsonLine(const Group &g)
{
    QByteArray songs = "[";
    for (const Song &s : g.songs) {
        JsonLine song;
        song.text("LongName", s.longName);
        if (s.disk.isNull())
            song.null("DiskVolume");
        else
            song.text("DiskVolume", s.disk.toString());
        song.boolean("Reachable", s.reachable);
        song.boolean("ContentCompared", s.compared);
        if (songs.size() > 1)
            songs += ", ";
        songs += song.object();
    }
    songs += ']';
    return QString::fromUtf8(JsonLine().raw("Songs", songs).boolean("ConfirmedByContent", g.confirmed).line());
}

QString textBlock(const Group &g, int number)
{
    QString text = QStringLiteral("Group %1 (%2):\n")
                       .arg(number)
                       .arg(g.confirmed ? QStringLiteral("confirmed by content") : QStringLiteral("by facts only"));
    for (const Song &s : g.songs)
        text += QStringLiteral("  %1\t%2%3\n")
                    .arg(printable(s.disk.toString()), printable(s.longName),
                         s.compared    ? QStringLiteral("\t(content compared)")
                         : s.reachable ? QStringLiteral("\t(not compared: cannot be read)")
                                       : QStringLiteral("\t(not at hand)"));
    return text;
}

int runDuplicates(const QStringList &args)
{
    CatalogueReport options;
    if (const int rc = parseCatalogueReport(duplicatesCommand.command, args, &options); rc >= 0)
        return rc;

    DiskMap disks({});
    int groups = 0;
    auto report = [&](const QList<Song> &records) {
        if (records.size() < 2)
            return;
        for (const Group &g : resolveGroup(records, disks))
            out(options.json ? jsonLine(g) : textBlock(g, ++groups));
    };
    try {
        const DatabasePtr db = openCatalogue(options.catalogue, true);
        disks = DiskMap::current(db->GivenVolumeNames(), CataloguedIn(*db));
        QStringList columns = kFacts;
        columns << tv::fieldname::LongName << tv::fieldname::DiskVolume;
        // Songs that are the same have the same size, format, tracks and tempo, so only records
        // that share those with another are sorted by all their facts.
        RecordQuery q = db->OpenQuery(tv::tablename::tabData, QString(),
                                      QLatin1Char('[') + kFacts.join(QStringLiteral("], [")) + QLatin1Char(']'), columns, kFacts.mid(0, 4));
        // Most records are a group of one: their names are read only when a second joins.
        Facts facts;
        QList<Song> group;
        std::string firstName, firstDisk;
        bool firstDiskNull = false;
        qsizetype size = 0;
        while (q.next()) {
            if (size > 0 && facts.same(q)) {
                if (size == 1)
                    group = {Song{QString::fromStdString(firstName),
                                  firstDiskNull ? QVariant() : QVariant(QString::fromStdString(firstDisk)), false}};
                group << songOf(q);
                ++size;
                continue;
            }
            if (size >= 2)
                report(group);
            facts.take(q);
            const RecordCell name = q.cell(kLongName), disk = q.cell(kDisk);
            firstName.assign(name.text.data(), size_t(name.text.size()));
            firstDisk.assign(disk.text.data(), size_t(disk.text.size()));
            firstDiskNull = disk.kind == RecordCell::Null;
            size = 1;
        }
        if (size >= 2)
            report(group);
    } catch (const TvError &e) {
        reportFailure(options.catalogue, e.description());
        return ExitFailed;
    }
    reportNotAnswering(duplicatesCommand.command, disks);
    return ExitOk;
}

}  // namespace

}  // namespace tv::cli
