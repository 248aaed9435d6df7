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

//
// It also serves the soundness check (soundness.h): it follows a connection's own writes (the
// state of the catalogue file and its log after each write it made, and whether they were still
// so when it wrote next), and it hands a check the pages its connection reads.

#include <cstdint>
#include <map>
#include <string>

struct sqlite3;

namespace tv {

// The name to open catalogue connections with (sqlite3_open_v2's VFS); registered on first use.
const char *guardVfsName();

// True when the connection's catalogue file was found moved, replaced or deleted by the file
// layer (a write was refused), or is so now (its log and shared index then leave the path as
// above).
bool catalogueReplaced(sqlite3 *db);

// A file as stat(2) gives it: which file it is and the marks every change leaves on it. The
// change time cannot be set by any program (writing bytes back with the old size and
// modification time changes it too).
struct FileState {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const FileState &) const = default;
};

// The catalogue file and its write-ahead log. The log's change time is left out: SQLite's own
// opens of the log change it (run as root, each sets the log's owner to the file's).
struct CatalogueFiles {
    FileState file;
    FileState log;
    bool operator==(const CatalogueFiles &) const = default;
};

CatalogueFiles catalogueFilesOf(const std::string &path);

// From now on the file layer follows the writes of the connection: at each write or checkpoint
// lock it releases it notes the files' state, and at each one it takes it compares the files
// with that state; from is the state it starts from (a verified one).
void followOwnWrites(sqlite3 *db, const CatalogueFiles &from);
// True when following began and the files were as the connection left them every time it began
// to write since: nothing else (another program, a raw edit) changed them in between. *last gets
// the state the connection's own last write left.
bool onlyOwnWrites(sqlite3 *db, CatalogueFiles *last);

// Whole pages the connection reads from now on, by page number, whether from the catalogue file
// or from its log (the newest copy of a page the connection's snapshot sees); null stops it.
void capturePageReads(sqlite3 *db, std::map<uint32_t, std::string> *pages);

}  // namespace tv
