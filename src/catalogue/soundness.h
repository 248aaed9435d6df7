#pragma once
// Checks that keep the program from writing into a file it cannot trust: triggers of another
// program on the catalogue's own tables, and damage that reading does not show.

#include <QString>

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

}  // namespace tv
