#pragma once
// For tests that look under the catalogue's engine: the SQLite connection of an open catalogue,
// to watch its statements, drop its page cache, hold its write lock, ask whether a transaction
// is open, or change the file behind the program's record sets. The program itself reaches the
// connection only inside the catalogue library.

#include "catalogue/database.h"
#include "catalogue/sqlitecatalogue.h"

#include <sqlite3.h>

namespace tv::test {

// Every catalogue Database::open gives is the library's SQLite one.
inline sqlite3 *engineConnection(const tv::Database &db)
{
    return static_cast<const tv::SqliteDatabase &>(db).connection();
}

}  // namespace tv::test
