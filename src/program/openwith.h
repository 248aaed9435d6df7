#pragma once
// Song files opened from outside the window: named on the program's command line (as the
// desktop's "Open with" starts it), or handed over by a later start of the program on the same
// catalogue, which then ends instead of opening a second window.
//
// One window per user and catalogue: the program listens on a local socket in the user's
// runtime folder, named after the user and the catalogue's path (instanceSocketPath), which
// only the user can reach. A later start on the same catalogue connects to it and hands over
// its files: their absolute paths in the file system's own bytes, each ended by a NUL byte,
// then one NUL byte more (a lone NUL for none). The running program answers "ok\n" once it
// holds them, brings its window forward and opens them in turn.

#include <QObject>
#include <QStringList>

class QLocalServer;
class QWidget;

namespace tv {

class frmtabData;

// The socket of the program that has catalogue open: "tunevault32-UID-HASH" in the user's
// runtime folder ($XDG_RUNTIME_DIR), HASH from the catalogue's canonical path (its absolute
// path while it is not there). Empty when the user has no runtime folder.
QString instanceSocketPath(const QString &catalogue);

// The catalogue a start of the window would open: DatabaseName, or the default path when
// that was never stored.
QString catalogueToOpen();

// A file named on the command line, as its absolute path.
QString absoluteSongPath(const QString &argument);

enum class HandOver {
    Done,         // the program listening at the socket holds the files
    NoneRunning,  // nobody listens there (no socket, or one a program left behind)
    Failed,       // a program listens but did not take them; failure says why
};
HandOver handToRunningProgram(const QString &socketPath, const QStringList &files, QString *failure);

// The listening end.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;
    // Listens at socketPath (closing a socket listened at before); a socket left there by a
    // program that ended without removing it is taken over. False, with the reason, when
    // another program listens there or the socket cannot be made.
    bool listen(const QString &socketPath, QString *failure);
    QString socketPath() const { return m_path; }

signals:
    void filesHanded(const QStringList &files);

private:
    void takeConnection();
    QLocalServer *m_server = nullptr;
    QString m_path;
};

// Opens song files in the main window, one after another, each when the window takes one
// (frmtabData::takesOpenedSongs, and no dialog open): a song the catalogue holds on the disk
// that holds it now becomes the current record of a find on its LongName and disk; another
// song is offered for adding as "Ne&w Record" adds the file it chose (the volume check,
// "Save new record?", the duplicate message); a path that is no song file (not there, no
// plain file, not *.mid, *.rmi or *.orc) gets the form of AddOneFile's failures. A splash
// still up closes before the first question.
class SongOpener : public QObject {
    Q_OBJECT
public:
    explicit SongOpener(frmtabData &w, QObject *parent = nullptr);
    // Files wait until start() (the window is loaded).
    void start();
    void open(const QStringList &paths);
    int pending() const { return int(m_queue.size()); }

signals:
    // One file was opened (found, offered, or refused with its message).
    void songOpened(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openLater();
    void openPending();
    void openOne(const QString &path);
    // The criteria of the record of path on the disk that holds it now; empty when the
    // catalogue holds none.
    QString cataloguedCriteria(const QString &path) const;
    frmtabData &m_w;
    QStringList m_queue;
    bool m_started = false;
    bool m_opening = false;
};

// Brings the program forward: its open dialog, else its main window (restored when minimised,
// unless a progress window keeps it so).
void raiseProgram(QWidget &mainWindow);

}  // namespace tv
