#pragma once
// The file layer under the program's catalogue connections. It passes everything to SQLite's
// own layer and keeps one rule: a connection writes into its write-ahead log only while the
// catalogue's path still names the file the connection opened (device and inode), checked at
// every write of the log. The log and the shared index are found by the catalogue's path, so
// after the file was moved, replaced or deleted, the connection's log would become that of
// whatever file now has the name, which would take its frames for its own. Once the path
// names another file, the connection writes nothing more into its log (the write fails, and
// the connection's error maps it to 3024), its log and shared index leave the path when they
// are still the ones it opened, and a log or index under the path that is not its own is left
// alone.

struct sqlite3;

namespace tv {

// The name to open catalogue connections with (sqlite3_open_v2's VFS); registered on first use.
const char *guardVfsName();

// True when the connection's catalogue file was found moved, replaced or deleted by the file
// layer (a write was refused), or is so now (its log and shared index then leave the path as
// above).
bool catalogueReplaced(sqlite3 *db);

}  // namespace tv
