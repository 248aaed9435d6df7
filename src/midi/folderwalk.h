#pragma once
// The folder walk of a scan, shared by the scan window and `tunevault-cli scan`: DirDiver and
// its listings, free of widgets. What the walk shows and does with each file is the caller's,
// through the virtual steps below.
//
// Order: depth first; a folder's subfolders from the last in name order to the first, each
// walked completely, then the folder's own song files in name order. Song files match
// "*.mid;*.rmi;*.orc" in any letter case. Names beginning with "." (hidden files and folders)
// are left out. The walk stays on the file system of the folder it starts at (file systems
// mounted below it are not entered), never follows a symbolic link to a folder, and walks a
// folder reached twice (a bind mount of a folder above it) once. A symbolic link to a song
// file counts as a song file. Each folder is listed once, when the walk enters it.
//
// bRunning (shared value) is set at the start of the whole walk; clearing it (Cancel) ends the
// walk at the next folder boundary: the folder whose files are being handed on finishes, no
// other folder is entered. The end of the user's session (sessionEnding) ends it before the
// next file.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tv {

class TvError;

inline const QString kSongPattern = QStringLiteral("*.mid;*.rmi;*.orc");

// True for a name that matches the song patterns (any letter case) and is not hidden.
bool isSongFileName(const QByteArray &name);

// A path for messages: valid UTF-8 as it is, every other byte as \xNN.
QString displayPath(QByteArrayView bytes);

// A failure of the walk as the path it concerns (shown as displayPath shows it) and its
// reason: the walk's errors end in ": " and that path.
struct WalkFailure {
    QString path;
    QString reason;
};
WalkFailure walkErrorParts(const TvError &error);

// The prefix of the paths of a folder's files: the folder's path and "/", or the path alone
// when it already ends in "/" (the root "/").
QString folderPrefix(const QString &folder);

class FolderWalk {
public:
    FolderWalk() = default;
    virtual ~FolderWalk() = default;
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;

    // Walks folder; parentFolder is the folder whose walk called it, empty for the start of a
    // whole walk (which sets bRunning). Returns true when the walk was abandoned (Cancel, or a
    // file step asked for it).
    bool DirDiver(const QString &folder, const QString &parentFolder = QString());

    // Folders entered and files handed on by the last walk (for summaries).
    qint64 foldersWalked() const { return m_folders; }
    qint64 filesHanded() const { return m_files; }

protected:
    // Step 1 of every folder: yield to the event loop (a Cancel is delivered here).
    virtual void yieldToEvents() {}
    // Step 1, after the yield: the folder's walk has begun ("Files").
    virtual void folderEntered(const QString &folder) { (void)folder; }
    // Step 3, before a subfolder is walked: "...searching " + subfolder.
    virtual void searchingFolder(const QString &subfolder) { (void)subfolder; }
    // Step 4, before the first file of a folder that has song files: their paths in the order
    // they will be handed on.
    virtual void filesListed(const QString &folder, const QStringList &files)
    {
        (void)folder;
        (void)files;
    }
    // With listing ahead on (listAhead()): the files of the folder whose files the walk hands on
    // next, known while it hands on those of the present folder, so that they can be read ahead
    // across the folders' boundary. Called after filesListed of the present folder; the walk
    // enters that folder, and calls filesListed with these files, as it would have. Only for a
    // folder without subfolders (its files come right after the present folder's).
    virtual void filesAhead(const QString &folder, const QStringList &files)
    {
        (void)folder;
        (void)files;
    }
    // Lists each folder whose files come next while the files of the folder before are handed
    // on, and tells its files (filesAhead). What the walk calls and in which order stays as it
    // is; a folder is still listed once.
    virtual bool listAhead() const { return false; }
    // Step 4 a to e for one file (index counted from 0 within its folder). Returns false to
    // abandon the whole walk (after the step has shown its own message).
    virtual bool handFile(const QString &path, int index) = 0;
    // A folder could not be walked (or a name in it cannot be catalogued): the rest of that
    // folder is skipped and the walk goes on with the parent's next subfolder.
    virtual void walkError(const TvError &error) = 0;
    // The names of one folder that cannot be catalogued (not valid UTF-8: no path text can
    // name them); the rest of the folder is walked. By default one walkError each.
    virtual void walkErrors(const QList<TvError> &errors);

private:
    struct State;
    qint64 m_folders = 0;
    qint64 m_files = 0;
};

}  // namespace tv
