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
#include <memory>

namespace tv {

class CatalogueHold;

// The window's side of the command. Each may throw; the command then reports the failure as
// its own.
struct CompactCalls {
    std::function<void(bool busy)> setBusyPointer;  // true: hourglass for the whole program
    std::function<void()> closeDataSources;         // record sets of dattabData, dattabClass,
                                                    // dattabStyle, then their databases
    std::function<void()> refreshData;              // p_RefreshData: reopens the catalogue
};

// The file operations of the command, each throwing TvError when it fails: the boundary at
// which a failure of the disk meets it. DiskCompactFiles does them on disk; a test puts a
// double in its place that fails one of them.
class CompactFiles {
public:
    virtual ~CompactFiles() = default;
    virtual bool exists(const QString &path) = 0;
    // Removes the file and its journal companions; a file that is not there is no error.
    virtual void remove(const QString &path) = 0;
    virtual void rename(const QString &from, const QString &to) = 0;
    // Takes the hold on the catalogue (CatalogueHold); the *Held operations work on it until
    // release lets it go.
    virtual void hold(const QString &catalogue) = 0;
    virtual bool salvageHeld(const QString &repaired) = 0;                       // salvageInto
    virtual void compactHeld(const QString &target, const QString &locale) = 0;  // compactInto
    virtual void copyHeld(const QString &target) = 0;                            // copyTo
    virtual void replaceHeld(const QString &source) = 0;                         // replaceWith
    virtual void release() = 0;
    // CompactDatabase
    virtual void compact(const QString &source, const QString &target, const QString &locale) = 0;
};

class DiskCompactFiles : public CompactFiles {
public:
    DiskCompactFiles();
    ~DiskCompactFiles() override;
    bool exists(const QString &path) override;
    void remove(const QString &path) override;
    void rename(const QString &from, const QString &to) override;
    void hold(const QString &catalogue) override;
    bool salvageHeld(const QString &repaired) override;
    void compactHeld(const QString &target, const QString &locale) override;
    void copyHeld(const QString &target) override;
    void replaceHeld(const QString &source) override;
    void release() override;
    void compact(const QString &source, const QString &target, const QString &locale) override;

private:
    CatalogueHold &held();
    std::unique_ptr<CatalogueHold> m_hold;
};

// The work and backup files: the catalogue's name with its extension (after the last "." of
// the file name itself) replaced by "NEW" / "BAK"; a name without one gets ".NEW" / ".BAK".
QString compactWorkName(const QString &databasePath);
QString compactBackupName(const QString &databasePath);

// Runs the command on the catalogue databasePath (the setting "DatabaseName"). A failure is
// shown as a plain message (its description followed by "( modTuneVault.CompactTuneVault)");
// before that the work files are removed, the hold is let go and the catalogue, unchanged unless
// the exchange had been committed, is reopened through refreshData. A catalogue named like its
// own work or backup file is refused ("File not found") and left alone.
void CompactTuneVault(const QString &databasePath, Prompts &prompts, const CompactCalls &calls);
// The same through the given file operations.
void CompactTuneVault(const QString &databasePath, Prompts &prompts, const CompactCalls &calls, CompactFiles &files);

}  // namespace tv
