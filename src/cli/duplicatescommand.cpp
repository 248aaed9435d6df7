// tunevault-cli duplicates [--catalogue FILE] [--format json|text]: groups of records that hold the
// same song in different places. Records whose size, MIDI format, track count, tempo, key, time
// signature, copyright and title are equal (texts compared as find mode compares them) are
// candidates; the contents of the group's files at hand now are compared and a group whose files
// differ is split, each part keeping the songs whose content could not be compared. Each group
// says whether its contents were confirmed, each song whether its content was compared.
// Nothing is written to the catalogue.

#include "clicommand.h"
#include "contentclasses.h"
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

#include <array>
#include <map>
#include <string>

namespace tv::cli {

namespace {

int runDuplicates(const QStringList &args);
const Registration kDuplicatesCommand({"duplicates", "duplicates [--catalogue FILE] [--format json|text]",
                                       runDuplicates});

const QStringList kFacts{tv::fieldname::FileSize,        tv::fieldname::MidiFormat, tv::fieldname::NumberOfTracks,
                         tv::fieldname::Tempo,           tv::fieldname::KeySign,    tv::fieldname::TimeSign,
                         tv::fieldname::CopyrightNotice, tv::fieldname::Title};
constexpr int kLongName = 8;  // columns read after the facts
constexpr int kDisk = 9;

struct Song {
    QString longName;
    QVariant disk;
    bool reachable = false;  // its disk is mounted and the file is there
    bool compared = false;   // its content was matched with, or told apart from, the others'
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
            if ((c.kind == RecordCell::Integer && c.integer != m.integer)
                || (c.kind == RecordCell::Real && c.real != m.real))
                return false;
            if (c.kind == RecordCell::Text
                && collateCompare(std::string_view(c.text.data(), size_t(c.text.size())), m_texts[i]) != 0)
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

// A candidate group as it is output, split by content where its files can be compared. Each set
// of songs at hand with equal contents is a group, together with every song whose content could
// not be compared (not at hand, or not readable): any of those may be the same song. A song at
// hand whose content differs from every other one at hand is in a group only where such songs
// share its facts; with none, it was shown to be no copy of any and is left out.
// paths: where each song is now (DiskMap::currentPath), empty where it is not at hand.
QList<Group> resolveGroup(const QList<Song> &records, const QList<QString> &paths)
{
    QList<Song> songs = records;
    for (qsizetype i = 0; i < songs.size(); ++i)
        songs[i].reachable = !paths[i].isEmpty();
    // For each song, the first song of equal content; -1 for those not compared.
    const QList<qsizetype> contents = contentClasses(paths);
    QList<qsizetype> order;  // the distinct contents, as first met
    qsizetype notCompared = 0;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        songs[i].compared = contents[i] >= 0;
        notCompared += songs[i].compared ? 0 : 1;
        if (contents[i] == i)
            order << i;
    }
    if (order.isEmpty())
        return {Group{songs, false}};
    QList<Group> out;
    for (const qsizetype d : order) {
        Group g;
        qsizetype equal = 0;
        for (qsizetype i = 0; i < songs.size(); ++i) {
            if (contents[i] < 0 || contents[i] == d)
                g.songs << songs[i];
            equal += contents[i] == d ? 1 : 0;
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
    if (const int rc = parseCatalogueReport(kDuplicatesCommand.command, args, &options); rc >= 0)
        return rc;

    DiskMap disks({});
    // The candidate groups, in the query's order: where their songs are now is asked of each
    // disk for all of them at once.
    QList<QList<Song>> candidates;
    auto report = [&](const QList<Song> &records) {
        if (records.size() >= 2)
            candidates << records;
    };
    try {
        const DatabasePtr db = openCatalogue(options.catalogue, true);
        disks = DiskMap::current(db->givenVolumeNames(), cataloguedIn(*db));
        QStringList columns = kFacts;
        columns << tv::fieldname::LongName << tv::fieldname::DiskVolume;
        // Songs that are the same have the same size, format, tracks and tempo, so only records
        // that share those with another are sorted by all their facts.
        RecordQuery q = db->openQuery(tv::tablename::tabData, QString(),
                                      QLatin1Char('[') + kFacts.join(QStringLiteral("], [")) + QLatin1Char(']'),
                                      columns, kFacts.mid(0, 4));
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
        QList<std::pair<QString, QString>> songs;
        for (const QList<Song> &c : std::as_const(candidates))
            for (const Song &s : c)
                songs.append({s.longName, s.disk.toString()});
        const QStringList paths = disks.currentPaths(songs);
        int groups = 0;
        qsizetype first = 0;
        for (const QList<Song> &c : std::as_const(candidates)) {
            for (const Group &g : resolveGroup(c, paths.mid(first, c.size())))
                out(options.json ? jsonLine(g) : textBlock(g, ++groups));
            first += c.size();
        }
    } catch (const TvError &e) {
        reportFailure(options.catalogue, e.description());
        return kExitFailed;
    }
    reportNotAnswering(kDuplicatesCommand.command, disks);
    return kExitOk;
}

}  // namespace

}  // namespace tv::cli
