#pragma once
// Checks that keep the program from writing into a file it cannot trust: triggers of another
// program on the catalogue's own tables, and damage that reading does not show.

#include <QString>
#include <memory>
#include <utility>

struct sqlite3;

namespace tv {

// Throws TvError 3343 when tabData, tabStyle or tabClass carries a trigger that the schema of
// an empty catalogue does not make: such a trigger can change or remove rows the program
// reports stored. Tables, views and triggers of other tables that other tools add stay allowed.
void refuseForeignTriggers(sqlite3 *db, const QString &path);

// The engine's full check of tabData, tabStyle and tabClass with their indexes (a row missing
// from the unique index among it, which the quick check does not compare). Throws the
// damaged-catalogue TvError 3049 for damage found; other failures of the check (locked, I/O)
// as they are.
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
