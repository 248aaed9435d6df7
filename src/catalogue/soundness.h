#pragma once
// Checks that keep the program from writing into a file it cannot trust: triggers of another
// program on the catalogue's own tables, and damage that reading does not show.

#include "guardvfs.h"

#include "platform/tverror.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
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
// That error for the findings of a check of the catalogue at path.
TvError damageError(const QString &path, const QStringList &findings);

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

    using Identity = std::pair<quint64, quint64>;  // device, inode

private:
    SoundMark() = default;
};

// The full check in the background, from the moment a catalogue is opened for writing, so that
// its first write need not wait for it: on a read-only connection of its own, in one read
// transaction (the only connection of the program a thread other than the user's reaches).
// Through a read-only connection the engine's check leaves out the free list of a file with
// views (integrityFindings), so this one adds its own: every page of the file is in one tree,
// on the free list or never used, and no page is on the free list and in a tree.
class BackgroundCheck {
public:
    struct Outcome {
        std::optional<TvError> failure;  // the check could not run to its end (locked, I/O, stopped)
        QStringList findings;            // none for a sound file
        CatalogueFiles files;            // the files as they were before the check began
        bool settled = false;            // ... at a moment every later change of them shows in
    };
    // Starts the check of the catalogue at path; with stamps, a sound file whose log is empty
    // gets its stamp (soundstamp) when the check ends.
    BackgroundCheck(const QString &path, bool stamps);
    // Stops a check still running and waits for it.
    ~BackgroundCheck();
    BackgroundCheck(const BackgroundCheck &) = delete;
    BackgroundCheck &operator=(const BackgroundCheck &) = delete;

    // Waits for the check to end.
    const Outcome &outcome();
    // After outcome(): no connection committed to the file since the state the check read.
    bool noCommitSince();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// The files of a catalogue read at a moment later than their last change as their change times
// show it (*settled; a change in the same tick of the clock would not show), waiting a few
// milliseconds for that where the files have just changed.
CatalogueFiles settledFiles(const QString &path, bool *settled);

// A change counter of the file as a connection sees it (PRAGMA data_version): it moves when any
// other connection, of any program, commits.
qint64 dataVersion(sqlite3 *db);

// A stamp of a state of a catalogue file known sound, kept in the user's cache folder under
// the file's device and inode: a later open of the file in that very state (same identity,
// size, modification and change times, an empty log) needs no check. Any change of the file
// since, by any program or a raw edit, changes its change time, so the stamp no longer matches.
namespace soundstamp {
// Whether stamps can be trusted on the file system that holds path: a local one whose change
// times every write leaves.
bool usable(const QString &path);
bool matches(const CatalogueFiles &now);
// Keeps the stamp of a state found sound (an empty log only); errors are ignored (the
// next open then checks in full).
void record(const CatalogueFiles &state);
// The folder stamps are kept in (empty: the user's cache folder); for tests.
void setFolder(const QString &folder);
}  // namespace soundstamp

}  // namespace tv
