// tunevault-cli duplicates --catalogue FILE [--format json|text]: groups of records that hold the
// same song in different places. Records whose size, MIDI format, track count, tempo, key, time
// signature, copyright and title are equal (texts compared as find mode compares them) are
// candidates; where two or more of a group's files are at hand now, their whole contents are
// compared and a group whose files differ is split. Each group says whether its contents were
// compared. Nothing is written to the catalogue.

#include "clicommand.h"
#include "commandline.h"

#include "catalogue/collation.h"
#include "catalogue/database.h"
#include "catalogue/recordquery.h"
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
const Registration duplicatesCommand({"duplicates", "duplicates --catalogue FILE [--format json|text]", runDuplicates});

const QStringList kFacts{QStringLiteral("FileSize"),       QStringLiteral("MidiFormat"), QStringLiteral("NumberOfTracks"),
                         QStringLiteral("Tempo"),          QStringLiteral("KeySign"),    QStringLiteral("TimeSign"),
                         QStringLiteral("CopyrightNotice"), QStringLiteral("Title")};
constexpr int kLongName = 8;   // columns read after the facts
constexpr int kDisk = 9;

struct Song {
    QString longName;
    QVariant disk;
    bool reachable = false;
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

// A candidate group as it is output: split by content where its files can be compared.
QList<Group> resolveGroup(const QList<Song> &records, const DiskMap &disks)
{
    std::map<QByteArray, QList<Song>> byContent;   // ordered, so the output does not depend on hashing
    QList<Song> unread;
    QList<QByteArray> order;
    for (Song s : records) {
        const QString path = disks.currentPath(s.longName, s.disk.toString());
        const QByteArray digest = path.isEmpty() ? QByteArray() : contentDigest(path);
        if (digest.isEmpty()) {
            unread << s;
            continue;
        }
        s.reachable = true;
        if (!byContent.count(digest))
            order << digest;
        byContent[digest] << s;
    }
    qsizetype read = 0;
    for (const auto &c : byContent)
        read += c.second.size();
    if (read < 2 || byContent.size() == 1) {
        // Nothing to split: every file at hand is the same (or fewer than two are at hand).
        Group g;
        for (Song r : records) {
            for (const auto &c : byContent)
                for (const Song &s : c.second)
                    r.reachable = r.reachable || (s.longName == r.longName && s.disk == r.disk);
            g.songs << r;
        }
        g.confirmed = read >= 2;
        return {g};
    }
    // Files that differ: each set of equal files is a group of its own; the songs not at hand
    // match them all by their facts and stay together as a group of their own.
    QList<Group> out;
    for (const QByteArray &d : order)
        if (byContent[d].size() >= 2)
            out << Group{byContent[d], true};
    if (unread.size() >= 2)
        out << Group{unread, false};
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
                         s.reachable ? QString() : QStringLiteral("\t(not at hand)"));
    return text;
}

int runDuplicates(const QStringList &args)
{
    CatalogueReport options;
    if (const int rc = parseCatalogueReport(duplicatesCommand.command, args, &options); rc >= 0)
        return rc;

    const DiskMap disks = DiskMap::current();
    int groups = 0;
    auto report = [&](const QList<Song> &records) {
        if (records.size() < 2)
            return;
        for (const Group &g : resolveGroup(records, disks))
            out(options.json ? jsonLine(g) : textBlock(g, ++groups));
    };
    try {
        const DatabasePtr db = openCatalogue(options.catalogue, true);
        QStringList columns = kFacts;
        columns << QStringLiteral("LongName") << QStringLiteral("DiskVolume");
        // Songs that are the same have the same size, format, tracks and tempo, so only records
        // that share those with another are sorted by all their facts.
        RecordQuery q(*db, QStringLiteral("tabData"), QString(),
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
        err(QStringLiteral("tunevault-cli: %1\n").arg(printable(e.description())));
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace

}  // namespace tv::cli
