#pragma once
// Whole-file operations of the engine.

#include "database.h"
#include "sqlitehandles.h"

#include <QString>
#include <functional>

namespace tv {

// Makes an empty catalogue from the schema; refuses an existing file (TvError 58).
void createDatabase(const QString &path);

// Writes a compact copy of source to target (which must not exist), with the collation named
// by the locale text (";LANGID=0x0409;CP=1252;COUNTRY=0").
void CompactDatabase(const QString &source, const QString &target, const QString &locale);

// A consistent copy of the catalogue source (read in one transaction, so a program writing to
// it meanwhile does not tear it) in the new file target, through the engine's backup interface.
// An existing target is never overwritten (TvError 58); the source is not changed.
void copyDatabase(const QString &source, const QString &target);

// A backup of the catalogue source in target, through the engine's backup interface: the
// catalogue as it stood when the backup began, what its journal (-wal) held included, whatever
// other connections and programs store meanwhile (they go on writing while it runs). It is
// written to a new file in target's folder and takes the name target only when it is complete
// and on the disk, so a failure or a stop leaves no file behind and never touches a file at
// target. An existing target is refused (TvError 58) unless replace, and even then never when it
// is the catalogue itself, a journal of it, no regular file, or a file with a journal beside it
// (a catalogue that may be in use). The copy is in the journal mode the catalogue uses, with no
// journal beside it. Returns false when progress stopped it; throws TvError. The program's own
// catalogue in exclusive use, which no further connection may open, is backed up through the
// connection that holds it (Database::Backup).
bool backupDatabase(const QString &source, const QString &target, bool replace = false,
                    const BackupProgress &progress = {}, int pagesPerStep = kBackupPagesPerStep);

// Puts the content of the catalogue backup into the catalogue at path (made empty first when
// there is none), through the engine's backup interface, under a CatalogueHold: refused while
// another connection has the catalogue open. The backup must pass the checks of opening a
// catalogue and the soundness check of its tables; nothing is touched when it does not.
// Whatever journal lay beside the catalogue (a crashed writer's, another file's) is folded in
// before and overwritten by the backup's pages, so the catalogue afterwards is exactly the
// backup.
void restoreDatabase(const QString &backup, const QString &path);

// Integrity check: true when the file passes the engine's check.
bool checkIntegrity(const QString &path, QString *report = nullptr);

// A catalogue held for a whole-file operation. From the moment it is taken until it is released
// no other connection, of this program or another, can read or write the file: one that tries
// waits out its busy timeout and fails with "locked". Taking it waits the same way and is
// refused (TvError kDatabaseLocked) while another connection has the catalogue open. Whatever
// the journal held is folded into the file when it is taken. The file itself is never renamed
// or replaced: its content is rewritten in place, in one transaction, so a connection that
// opens it meanwhile works on the one catalogue afterwards.
class CatalogueHold {
public:
    explicit CatalogueHold(const QString &path);
    ~CatalogueHold();
    CatalogueHold(const CatalogueHold &) = delete;
    CatalogueHold &operator=(const CatalogueHold &) = delete;

    // Checks the held file; when it fails the check, writes what can be read of it into a new
    // catalogue repaired (which must not exist) and returns true. The held file is not changed.
    bool salvageInto(const QString &repaired);
    // A compact copy of the held file in target (which must not exist), as CompactDatabase.
    void compactInto(const QString &target, const QString &locale);
    // The held file byte for byte in target (which must not exist).
    void copyTo(const QString &target);
    // Replaces the held file's content by that of the catalogue source, in one transaction.
    void replaceWith(const QString &source);
    // Lets other connections in again.
    void release();

private:
    void exec(const char *sql);
    QString m_path;
    Connection m_db;
};

}  // namespace tv
