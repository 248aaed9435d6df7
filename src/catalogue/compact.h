#pragma once
// The command "Repair and compact": repairs the catalogue file, compacts it into the work file
// and puts the compact copy in the catalogue's place, keeping the previous catalogue as the
// backup beside it. The windows it needs are reached through the callbacks given, so this stays
// free of widgets.
//
// From the repair to the end of the exchange the catalogue is held (CatalogueHold): no other
// connection, of this program or another, can use it meanwhile, and the command is refused
// while one has it open. The catalogue file is never renamed or deleted: the backup is a copy
// of it and the compact copy is written into it in one transaction, so a connection that opens
// the catalogue while the command runs waits for it and then works on the compact catalogue.

#include "platform/prompts.h"

#include <QString>
#include <functional>

namespace tv {

// The steps in their order; a failure seam is called before each.
enum class CompactStep {
    BusyPointer = 1,      // show the busy pointer
    FormNames = 2,        // work and backup names from the database path
    CloseSources = 3,     // close the three data sources
    DeleteWork = 4,       // remove a work file left over
    Repair = 5,           // hold the catalogue, repair it
    Compact = 6,          // compact it into the work file
    DeleteBackup = 7,     // remove the old backup
    RenameToBackup = 8,   // the catalogue as it was -> backup name
    RenameWork = 9,       // the work file -> the catalogue (its content), the work file goes
    NormalPointer = 10,   // restore the normal pointer
    Message = 11,         // "Compacting done"
    Refresh = 12,         // the main window's p_RefreshData
};

struct CompactCalls {
    std::function<void(bool busy)> setBusyPointer;   // true: hourglass for the whole program
    std::function<void()> closeDataSources;          // record sets of dattabData, dattabClass,
                                                     // dattabStyle, then their databases
    std::function<void()> refreshData;               // p_RefreshData: reopens the catalogue
    std::function<void(CompactStep)> beforeStep;     // tests: may throw TvError to fail a step
};

// The work and backup files: the catalogue's name with its extension (after the last "." of
// the file name itself) replaced by "NEW" / "BAK"; a name without one gets ".NEW" / ".BAK".
QString compactWorkName(const QString &databasePath);
QString compactBackupName(const QString &databasePath);

// Runs the command on the catalogue databasePath (the setting "DatabaseName"). A failure is
// shown as a plain message (its description followed by "( modTuneVault.CompactTuneVault)");
// before that the work files are removed, the hold is let go and the catalogue, unchanged unless
// the exchange had been committed, is reopened through refreshData.
void CompactTuneVault(const QString &databasePath, Prompts &prompts, const CompactCalls &calls);

}  // namespace tv
