#pragma once
// Checks that keep the program from writing into a file it cannot trust: triggers of another
// program on the catalogue's own tables, and damage that reading does not show.

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

struct sqlite3;

namespace tv {

// Throws TvError 3343 when tabData, tabStyle or tabClass carries a trigger that the schema of
// an empty catalogue does not make: such a trigger can change or remove rows the program
// reports stored. Tables, views and triggers of other tables that other tools add stay allowed.
void refuseForeignTriggers(sqlite3 *db, const QString &path);

// The engine's full check of the whole file: every table with its indexes (a row missing from
// the unique index among them, which the quick check does not compare), the free list and the
// pages no tree uses (a free-list entry naming a page in use, which the next write would
// overwrite). Gives up to limit findings, none for a sound file; failures of the check itself
// (locked, I/O) throw. A connection that may write sets the file's views aside for it in a
// transaction it rolls back; through a read-only one, the free list of a file with views is
// not checked.
QStringList integrityFindings(sqlite3 *db, const QString &context = QString(), int limit = 100);

// integrityFindings before a write: throws the damaged-catalogue TvError 3049 with the first
// finding when there is one.
void checkTablesSound(sqlite3 *db, const QString &path);

// A catalogue file found sound while a connection of this program keeps it open, so that the
// program's other connections to it (the lookup tables' editors) need not check it again. The
// mark goes with the last such connection.
class SoundMark {
public:
    // The mark of the file at path when a live connection holds one, else null.
    static std::shared_ptr<SoundMark> held(const QString &path);
    // Marks the file at path (already checked) for as long as the mark lives.
    static std::shared_ptr<SoundMark> make(const QString &path);
    ~SoundMark();
    SoundMark(const SoundMark &) = delete;
    SoundMark &operator=(const SoundMark &) = delete;

    using Identity = std::pair<quint64, quint64>;   // device, inode

private:
    SoundMark() = default;
};

}  // namespace tv
