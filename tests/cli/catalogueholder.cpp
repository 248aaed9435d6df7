// A program of the tests: a second process on a catalogue, through the engine alone.
//
//   tv_catalogueholder hold PATH      keeps the catalogue open (after reading it) until its
//                                     standard input ends
//   tv_catalogueholder crash PATH N   commits N songs titled "Lost" and leaves them in the
//                                     journal (no checkpoint), begins N more, and waits there
//                                     for its end (the test kills it)
//   tv_catalogueholder store PATH N B  stores N songs titled "Stored", B to a transaction; reads
//                                     a line of its standard input before each transaction
//                                     (once it has ended, stores the rest at once) and prints
//                                     "stored K" after each commit, K the songs stored so far
//
// Prints "ready" once it is where it waits (store: once it is open, before its first read).

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool exec(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "%s\n", message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

std::string songs(const char *n, const char *from)
{
    return std::string("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ") + n
           + ") INSERT INTO tabData (LongName, DiskVolume, Title) SELECT '/lost/" + from
           + "' || x || '.mid', 'LOST', 'Lost' FROM c";
}

}  // namespace

// Stores n songs "/stored/1.mid" ... in transactions of batch songs, each after a line of
// standard input while it lasts.
int store(sqlite3 *db, long n, long batch)
{
    std::printf("ready\n");
    std::fflush(stdout);
    bool paced = true;
    char line[64];
    for (long done = 0; done < n;) {
        if (paced && !std::fgets(line, sizeof line, stdin))
            paced = false;
        const long upTo = done + batch < n ? done + batch : n;
        const std::string sql =
            "WITH RECURSIVE c(x) AS (SELECT " + std::to_string(done + 1) + " UNION ALL SELECT x + 1 FROM c WHERE x < "
            + std::to_string(upTo)
            + ") INSERT INTO tabData (LongName, DiskVolume, Title) SELECT '/stored/' || x || '.mid', 'STORE', "
              "'Stored' FROM c";
        if (!exec(db, "BEGIN IMMEDIATE") || !exec(db, sql) || !exec(db, "COMMIT"))
            return 1;
        done = upTo;
        std::printf("stored %ld\n", done);
        std::fflush(stdout);
    }
    sqlite3_close(db);
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    if (std::strcmp(argv[1], "store") == 0) {
        sqlite3 *db = nullptr;
        if (argc < 5 || sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return 2;
        sqlite3_busy_timeout(db, 10000);
        if (!exec(db, "PRAGMA journal_mode=WAL"))
            return 1;
        return store(db, std::atol(argv[3]), std::atol(argv[4]));
    }
    const bool crash = std::strcmp(argv[1], "crash") == 0;
    if (crash && argc < 4)
        return 2;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 5000);
    bool ok = exec(db, "SELECT count(*) FROM tabData");
    if (crash)
        ok = ok && exec(db, "PRAGMA wal_autocheckpoint=0") && exec(db, "BEGIN") && exec(db, songs(argv[3], "a"))
             && exec(db, "COMMIT") && exec(db, "BEGIN") && exec(db, songs(argv[3], "b"));
    if (!ok)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    sqlite3_close(db);
    return 0;
}
