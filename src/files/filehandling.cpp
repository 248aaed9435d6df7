#include "filehandling.h"

#include "fileops.h"
#include "recordwrite.h"

#include "app/errorbox.h"
#include "app/mainhost.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "catalogue/datasource.h"
#include "catalogue/fieldnames.h"
#include "catalogue/recordset.h"
#include "catalogue/rowscopy.h"
#include "catalogue/transaction.h"
#include "catalogue/volumenames.h"
#include "desktop/busypointer.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"
#include "platform/volume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tv {

namespace {

const QString kModule = QStringLiteral("modFileHandling");
const QString kLongName = fieldname::LongName;
const QString kDiskVolume = fieldname::DiskVolume;

QString location(const char *procedure) { return errorLocation(kModule, QString::fromLatin1(procedure)); }

// The current record's song file; empty when there is no current record.
QString sourcePath(Recordset *rs)
{
    if (!rs || !rs->isOpen() || rs->BOF() || rs->EOF() || rs->AbsolutePosition() < 0)
        return {};
    return rs->Value(kLongName).toString();
}

// The name of the disk that would hold path (its label, else its UUID, else the name the
// catalogue of rs remembers giving its file system; empty: none).
QString volumeOf(const QString &path, Recordset *rs)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString own = rs ? volumeLookup().volumeName(folder, cataloguedIn(rs->database()))
                           : volumeLookup().volumeLabel(folder);
    if (!own.isEmpty() || !rs)
        return own;
    const QHash<QString, QString> given = rs->database().givenVolumeNames();
    return given.isEmpty() ? QString() : given.value(volumeLookup().fileSystemIdentity(folder));
}

// Refuses a target whose file name is hidden: the record would name a file the program then
// never finds again (not to play, rename, update or compare).
void refuseHiddenName(const QString &target)
{
    if (isHiddenName(target))
        throw TvError(err::kBadFileName,
                      QStringLiteral("Bad file name \"%1\": a name that begins with \".\" is hidden, "
                                     "and the song could no longer be found")
                          .arg(QFileInfo(target).fileName()));
}

// Moves the file of the current record to target and stores the new values in the record.
// The record is written once the file is at target and before the source of a copy is
// removed; if the record cannot be written the file goes back, and if the source cannot be
// removed the record gets its old values again and the copy goes. The busy pointer shows
// meanwhile.
void moveWithRecord(MainHost &host, Recordset &rs, const QString &src, const QString &target, const FieldValues &values)
{
    refuseHiddenName(target);
    BusyPointer busy;
    DataSource *shown = &host.catalogueSource();
    FieldValues old;
    for (const auto &[field, value] : values)
        old.append({field, rs.Value(field)});
    const qint64 bookmark = rs.Bookmark();

    FileMove mv(src, target);
    mv.place();
    try {
        writeCurrentRecord(rs, values, shown);
    } catch (...) {
        mv.undo();
        throw;
    }
    try {
        mv.finish();
    } catch (...) {
        try {
            rs.setBookmark(bookmark);
            writeCurrentRecord(rs, old, shown);
        } catch (const TvError &) {
        }
        mv.undo();
        throw;
    }
}

// Deletes the current record of rs and the file src as one step: the record's deletion is
// made ready in a write transaction, then the file is taken away, then the transaction
// commits, and only then is the file removed for good. A catalogue that cannot be written (a
// read-only one, a write lock held elsewhere) refuses before the file is touched; a file that
// cannot be taken away, or a commit that fails, rolls the deletion back (the file keeps its
// name), and the shown set gets the record back, current again. False when the window kept the
// record (nothing is deleted then).
bool deleteWithRecord(MainHost &host, const RecordsetPtr &rs, const QString &src)
{
    const qint64 key = rs->Bookmark();
    const RecordsetPtr before = copyOfRows(*rs);
    FileRemoval removal(src);
    bool taken = false;  // the record has left the shown set
    try {
        Transaction deletion(rs->database());
        rs->Delete();
        taken = rs->AbsolutePosition() < 0;
        if (!taken)
            return false;
        removal.takeAway();
        try {
            deletion.commit();
        } catch (...) {
            removal.undo();
            throw;
        }
    } catch (...) {
        // The transaction has been rolled back: the record is stored as before.
        if (taken) {
            try {
                DataSource &shown = host.catalogueSource();
                if (shown.Recordset() == rs) {
                    shown.setRecordset(before);
                    before->setBookmark(key);
                }
            } catch (const TvError &) {
            }
        }
        throw;
    }
    removal.finish();
    return true;
}

// What a copy or move works on, once its first steps have passed.
struct Transfer {
    RecordsetPtr rs;
    QString src;     // the current record's song file
    QString name;    // its bare file name
    QString target;  // the chosen folder and that name
};

// The first steps of a copy or a move: the source exists, a folder is chosen, its disk has a
// name, and the target is not the source itself. nullopt when one of them ends the operation.
std::optional<Transfer> chooseTarget(MainHost &host)
{
    Transfer t;
    t.rs = host.currentRecordset();
    t.src = sourcePath(t.rs.get());
    if (!FileExists(t.src))
        return std::nullopt;
    t.name = QFileInfo(t.src).fileName();
    const QString folder = p_Browse();
    if (folder.isEmpty())
        return std::nullopt;
    t.target = folder + t.name;
    if (!bfCheckVolume(t.target, t.rs.get()))
        return std::nullopt;
    if (t.target == t.src || sameFile(t.target, t.src))
        return std::nullopt;
    return t;
}

}  // namespace

QString p_Browse()
{
    try {
        const std::optional<QString> chosen = prompts().folder(QString(), QDir::homePath());
        if (!chosen)
            return {};
        QString path = *chosen;
        const qsizetype nul = path.indexOf(QChar(u'\0'));
        if (nul >= 0)
            path.truncate(nul);
        if (path.isEmpty())
            return {};
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        return path;
    } catch (const TvError &e) {
        showPlainError(e, location("p_Browse"));
    }
    return {};
}

bool bfCheckVolume(const QString &path, Recordset *catalogue)
{
    if (!volumeOf(path, catalogue).isEmpty())
        return true;
    prompts().message(kNoVolumeToMoveMessage, Buttons::OK, Icon::Exclamation, kAppName);
    return false;
}

void p_FileCopy(MainHost &host)
{
    try {
        const std::optional<Transfer> t = chooseTarget(host);
        if (!t)
            return;
        BusyPointer busy;
        copyFileNoReplace(t->src, t->target);
    } catch (const TvError &e) {
        showPlainError(e, location("p_FileCopy"));
    }
}

void p_FileMove(MainHost &host)
{
    try {
        const std::optional<Transfer> t = chooseTarget(host);
        if (!t)
            return;
        const QString volume = volumeOf(t->target, t->rs.get());
        moveWithRecord(host, *t->rs, t->src, t->target, {{kLongName, t->target}, {kDiskVolume, volume}});
        if (FileExists(t->target))
            prompts().message(t->name + QStringLiteral("  moved to  ") + t->target, Buttons::OK, Icon::Information,
                              QStringLiteral("tuneVAULT32 move file"));
    } catch (const TvError &e) {
        showPlainError(e, location("p_FileMove"));
    }
}

void p_FileRename(MainHost &host)
{
    try {
        const RecordsetPtr rs = host.currentRecordset();
        const QString src = sourcePath(rs.get());
        if (!FileExists(src))
            return;
        const std::optional<QString> answer = prompts().input(QStringLiteral("Please enter the new filename"), kAppName,
                                                              src);
        if (!answer || answer->isEmpty())
            return;
        // A bare name or a relative path means the song's own folder, not wherever the
        // program happened to be started. The record takes the plain form a scan stores ("."
        // and ".." and doubled slashes taken out), and the file goes there; a hidden name (a
        // "." or ".." at the end included) stays as typed and is refused.
        const QString typed = QDir::isAbsolutePath(*answer) ? *answer
                                                            : QDir(QFileInfo(src).absolutePath()).filePath(*answer);
        const QString target = isHiddenName(typed) ? typed : QDir::cleanPath(typed);
        if (target == src)
            return;
        // The name is refused before its disk is looked at: a hidden name is wrong on any disk.
        refuseHiddenName(target);
        FieldValues values{{kLongName, target}};
        // A new name on another disk moves the song there: the record names that disk then.
        if (!sameFileSystem(target, src)) {
            if (!bfCheckVolume(target, rs.get()))
                return;
            values.append({kDiskVolume, volumeOf(target, rs.get())});
        }
        moveWithRecord(host, *rs, src, target, values);
        if (FileExists(target))
            prompts().message(src + QStringLiteral("  renamed to  ") + target, Buttons::OK, Icon::Information,
                              QStringLiteral("tuneVAULT32 rename file"));
    } catch (const TvError &e) {
        showPlainError(e, location("p_FileRename"));
    }
}

void p_FileDelete(MainHost &host)
{
    try {
        const RecordsetPtr rs = host.currentRecordset();
        const QString src = sourcePath(rs.get());
        if (!FileExists(src))
            return;
        const QString title = QStringLiteral("tuneVAULT32 delete file");
        if (prompts().message(QStringLiteral("Are you sure on deleting the file?"), Buttons::YesNo, Icon::Question,
                              title)
            != Answer::Yes)
            return;
        BusyPointer busy;
        if (!deleteWithRecord(host, rs, src))
            return;
        if (rs->RecordCount() > 0) {
            rs->MoveLast();
            rs->MoveFirst();
        }
        prompts().message(src + QStringLiteral("  killed!"), Buttons::OK, Icon::Information, title);
    } catch (const TvError &e) {
        showPlainError(e, location("p_FileDelete"));
    }
}

}  // namespace tv
