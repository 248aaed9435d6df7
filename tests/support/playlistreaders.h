#pragma once
// Extended M3U playlists read back by the rules of three kinds of player, so that a test can say
// which file each of them would open for an entry and which title it would show:
//   uriReader     takes every entry for a URI reference resolved against the playlist (an
//                 absolute path is one): a '#' starts a fragment and '?' a query, both cut off,
//                 %XX escapes are decoded. Its #EXTINF title: the duration up to the first comma,
//                 then artist and name split at the first " - ", or, with none, at the first
//                 comma ("artist,name"; ",name" has no artist).
//   pathReader    strips each line; file:// entries are decoded, other lines are paths; its
//                 #EXTINF title is all after the first comma.
//   rawReader     takes each line as it is (a file:// prefix dropped, nothing decoded, '\' read
//                 as '/'); #EXTINF lines are comments to it.
// Lines starting with '#' are never entries. Paths are bytes, as the file system has them.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

namespace tv::test {

struct PlaylistEntry {
    QByteArray path;  // the file it opens
    QString artist;   // as shown (empty: none)
    QString title;
};

namespace playlistdetail {

inline QByteArrayList lines(const QByteArray &playlist)
{
    QByteArrayList out;
    for (QByteArray line : playlist.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        out << line;
    }
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

inline bool startsWithNoCase(const QByteArray &line, const char *prefix)
{
    return line.toLower().startsWith(QByteArray(prefix).toLower());
}

}  // namespace playlistdetail

inline QList<PlaylistEntry> uriReader(const QByteArray &playlist)
{
    QList<PlaylistEntry> entries;
    PlaylistEntry pending;
    for (const QByteArray &raw : playlistdetail::lines(playlist)) {
        QByteArray line = raw;
        while (line.startsWith(' ') || line.startsWith('\t'))
            line.remove(0, 1);
        if (line.startsWith('#')) {
            while (line.startsWith('#') || line.startsWith(' ') || line.startsWith('\t'))
                line.remove(0, 1);
            if (!playlistdetail::startsWithNoCase(line, "EXTINF:"))
                continue;
            pending = PlaylistEntry();
            const qsizetype comma = line.indexOf(',');
            if (comma < 0)
                continue;
            const QByteArray text = line.mid(comma + 1);
            if (const qsizetype dash = text.indexOf(" - "); dash >= 0) {
                pending.artist = QString::fromUtf8(text.left(dash));
                pending.title = QString::fromUtf8(text.mid(dash + 3));
            } else if (text.startsWith(',')) {
                pending.title = QString::fromUtf8(text.mid(1));
            } else if (const qsizetype second = text.indexOf(','); second >= 0) {
                pending.artist = QString::fromUtf8(text.left(second));
                pending.title = QString::fromUtf8(text.mid(second + 1));
            } else {
                pending.title = QString::fromUtf8(text);
            }
            continue;
        }
        if (line.isEmpty())
            continue;
        QByteArray ref = line;
        if (playlistdetail::startsWithNoCase(ref, "file://"))
            ref = ref.mid(7);
        // The fragment and the query end the path; escapes are decoded after that.
        for (const char end : {'#', '?'})
            if (const qsizetype at = ref.indexOf(end); at >= 0)
                ref.truncate(at);
        pending.path = QByteArray::fromPercentEncoding(ref);
        if (pending.title.isEmpty())
            pending.title = QString::fromUtf8(line);
        entries << pending;
        pending = PlaylistEntry();
    }
    return entries;
}

inline QList<PlaylistEntry> pathReader(const QByteArray &playlist)
{
    QList<PlaylistEntry> entries;
    QString title;
    for (const QByteArray &raw : playlistdetail::lines(playlist)) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXTINF:")) {
            const qsizetype comma = line.indexOf(',');
            title = comma >= 0 ? QString::fromUtf8(line.mid(comma + 1)) : QString();
            continue;
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        PlaylistEntry e;
        e.path = playlistdetail::startsWithNoCase(line, "file://") ? QByteArray::fromPercentEncoding(line.mid(7))
                                                                   : line;
        e.title = title;
        entries << e;
        title.clear();
    }
    return entries;
}

inline QList<PlaylistEntry> rawReader(const QByteArray &playlist)
{
    QList<PlaylistEntry> entries;
    for (QByteArray line : playlistdetail::lines(playlist)) {
        line.replace('\\', '/');
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        PlaylistEntry e;
        e.path = playlistdetail::startsWithNoCase(line, "file://") ? line.mid(7) : line;
        entries << e;
    }
    return entries;
}

}  // namespace tv::test
