/*
 * Carries song paths from a later start to the program already running, and opens them there one
 * at a time. The later start writes its paths to a socket whose name both sides derive from the
 * catalogue's path. The listening side gathers the bytes until the hand-over is complete, answers,
 * and then passes the list on by signal. Opening works from a queue emptied from the event loop: a
 * path waits while the window is busy, then is looked up in the catalogue and either shown by a
 * find or offered for adding.
 */
#include "openwith.h"

#include "app/programfolder.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/fieldnames.h"
#include "catalogue/recordset.h"
#include "catalogue/volumenames.h"
#include "desktop/startup.h"
#include "forms/menuindex.h"
#include "mainwindow/frmtabdata.h"
#include "midi/addonefile.h"
#include "midi/folderwalk.h"
#include "platform/tverror.h"
#include "platform/volume.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace tv {

namespace {

// How long a start waits for the running program to take its files. The running program
// answers from its event loop, which runs also while it asks a question.
constexpr int kAnswerMs = 30000;
// The later start compares the whole answer with this text, so both ends must agree on it.
const QByteArray kTaken = QByteArrayLiteral("ok\n");

QString quoted(const QString &text)
{
    // A quote inside the text would end the literal early, so it is doubled: Don't.mid becomes
    // 'Don''t.mid'.
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The paths of a complete hand-over at the start of buffer, and true; false while it is not
// complete yet.
bool readHandOver(const QByteArray &buffer, QStringList *paths)
{
    // For "/a.mid", NUL, "/b.mid", NUL, NUL the names end at 6 and 13; the next search starts at
    // 14 and finds a NUL right there, the empty name that ends the list. An incomplete buffer may
    // already have added names to paths, so each try needs a fresh list.
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = buffer.indexOf('\0', at);
        if (end < 0)
            return false;
        if (end == at)
            return true;
        paths->append(QFile::decodeName(buffer.mid(at, end - at)));
        at = end + 1;
    }
}

}  // namespace

QString instanceSocketPath(const QString &catalogue)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || catalogue.isEmpty())
        return QString();
    // canonicalFilePath gives an empty text for a file that is not there, hence the second form.
    // For an existing catalogue, a path through a symbolic link leads to the same socket.
    const QFileInfo info(catalogue);
    const QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    // Sixteen hex digits keep the name short: a Unix socket path has room for only about a hundred
    // bytes.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/tunevault32-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QString catalogueToOpen() { return getSetting(key::DatabaseName, defaultDatabasePath()); }

// A relative name counts from this process's working folder, so it must be resolved before the
// hand-over; the running program may have another. Symbolic links are not resolved.
QString absoluteSongPath(const QString &argument) { return QDir::cleanPath(QFileInfo(argument).absoluteFilePath()); }

HandOver handToRunningProgram(const QString &socketPath, const QStringList &files, QString *failure)
{
    if (socketPath.isEmpty())
        return HandOver::NoneRunning;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kAnswerMs)) {
        // Only these two errors show that nobody listens. Another one, a timeout included, counts
        // as a failure, so the caller does not take a busy program for an absent one.
        const QLocalSocket::LocalSocketError e = socket.error();
        if (e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError)
            return HandOver::NoneRunning;
        *failure = socket.errorString();
        return HandOver::Failed;
    }
    QByteArray message;
    // A file name cannot hold a NUL byte, so the separator is unambiguous.
    for (const QString &f : files)
        message += QFile::encodeName(f) + '\0';
    message += '\0';
    socket.write(message);
    QByteArray answer;
    while (!answer.contains('\n')) {
        // Waits for the writing while bytes are unsent, then for the answer. The time limit
        // applies to each wait, not to the whole exchange.
        if (socket.bytesToWrite() > 0 ? !socket.waitForBytesWritten(kAnswerMs) : !socket.waitForReadyRead(kAnswerMs)) {
            *failure = socket.error() == QLocalSocket::SocketTimeoutError
                           ? QStringLiteral("the running tuneVAULT32 does not answer")
                           : socket.errorString();
            return HandOver::Failed;
        }
        answer += socket.readAll();
    }
    if (answer != kTaken) {
        *failure = QStringLiteral("the running tuneVAULT32 did not take the files");
        return HandOver::Failed;
    }
    return HandOver::Done;
}

// ---- InstanceServer --------------------------------------------------------------------------

InstanceServer::InstanceServer(QObject *parent) : QObject(parent) {}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString &socketPath, QString *failure)
{
    // The old socket closes first, so after a failure nothing is listened at and socketPath() is
    // empty.
    delete m_server;
    m_server = nullptr;
    m_path.clear();
    if (socketPath.isEmpty()) {
        *failure = QStringLiteral("the user has no runtime folder");
        return false;
    }
    // A socket there is another program's while it answers; else one a program left behind
    // when it ended without removing it. (Qt's listen with access options replaces whatever
    // is there, so that is asked first.)
    if (QFileInfo::exists(socketPath) || QFileInfo(socketPath).isSymLink()) {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        // A probe that times out leaves nobody false: a slow program keeps its socket, and only a
        // refused or missing one is removed below.
        const bool nobody = !probe.waitForConnected(kAnswerMs)
                            && (probe.error() == QLocalSocket::ConnectionRefusedError
                                || probe.error() == QLocalSocket::ServerNotFoundError);
        if (!nobody) {
            *failure = QStringLiteral("another tuneVAULT32 has the catalogue open");
            return false;
        }
        QLocalServer::removeServer(socketPath);
    }
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = server->listen(socketPath);
    if (!listening) {
        *failure = server->errorString();
        delete server;
        return false;
    }
    // Set only once listening has succeeded, so m_server and m_path describe a working socket or
    // are both empty.
    m_server = server;
    m_path = socketPath;
    connect(server, &QLocalServer::newConnection, this, &InstanceServer::takeConnection);
    return true;
}

void InstanceServer::takeConnection()
{
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A hand-over may arrive in pieces. Each connection gathers its own, in a buffer that
        // lives as long as the handler holding it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            QStringList paths;
            if (!readHandOver(*buffer, &paths))
                return;
            buffer->clear();
            socket->write(kTaken);
            // Closes only after the unsent part of the answer has gone out.
            socket->disconnectFromServer();
            emit filesHanded(paths);
        });
    }
}

// ---- SongOpener ------------------------------------------------------------------------------

SongOpener::SongOpener(frmtabData &w, QObject *parent) : QObject(parent), m_w(w)
{
    // The window takes songs again as a dialog closes, a record is saved or dropped, find mode
    // has its criteria, play mode ends or a progress window closes: the menu entries follow.
    w.installEventFilter(this);
    for (int entry : {menu::NewRecord, menu::FindActivate, menu::UndoEdit}) {
        if (QAction *a = w.menuEntry(entry))
            connect(a, &QAction::changed, this, &SongOpener::openLater);
    }
}

void SongOpener::start()
{
    m_started = true;
    openLater();
}

void SongOpener::open(const QStringList &paths)
{
    // Paths added while another is being opened are picked up by the loop already running in
    // openPending.
    m_queue += paths;
    openLater();
}

bool SongOpener::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_w && event->type() == QEvent::WindowUnblocked)
        openLater();
    return QObject::eventFilter(watched, event);
}

void SongOpener::openLater()
{
    // Queued, so that the opening starts after the signal or event that led here has been dealt
    // with. Several calls may pile up; the later ones find the queue empty or m_opening set.
    if (m_started && !m_queue.isEmpty())
        QMetaObject::invokeMethod(this, &SongOpener::openPending, Qt::QueuedConnection);
}

void SongOpener::openPending()
{
    // A question asked by openOne runs its own event loop, where another queued call can arrive;
    // without m_opening it would start the next file in the middle of this one.
    if (!m_started || m_opening)
        return;
    m_opening = true;
    // A splash still up would stand over the questions.
    GuardedPrompts splashFirst(
        [] {
            frmSplash::closeActive();
            return true;
        },
        &prompts());
    // splashFirst lives only in this call, so the prompts installed before must be put back after
    // the loop.
    Prompts *before = installedPrompts();
    setPrompts(&splashFirst);
    // Tested again before each file, as opening one may leave the window busy. What remains stays
    // queued until a menu entry changes or a dialog closes.
    while (!m_queue.isEmpty() && m_w.takesOpenedSongs() && !QApplication::activeModalWidget()) {
        // Taken off before it is opened, so a file that is refused is not tried again.
        const QString path = m_queue.takeFirst();
        openOne(path);
        emit songOpened(path);
    }
    setPrompts(before);
    m_opening = false;
}

void SongOpener::openOne(const QString &path)
{
    try {
        const QFileInfo info(path);
        // Thrown inside the try, so a refused path is reported the same way as a failure in the
        // find. A folder fails here too.
        if (!info.isFile())
            throw TvError(err::kFileNotFound, QStringLiteral("'%1': no such file").arg(path));
        if (!isSongFileName(QFile::encodeName(info.fileName())))
            throw TvError(err::kBadFileName, QStringLiteral("'%1' is not a song file (*.mid, *.rmi, *.orc)").arg(path));
        const QString criteria = cataloguedCriteria(path);
        if (criteria.isEmpty()) {
            if (m_w.commands().addSongFile)
                m_w.commands().addSongFile(path);
            return;
        }
        m_w.showFoundSongs(criteria);
        // Texts compare without regard to letter case in a find: of the records found, the
        // one of this very path is shown.
        const RecordsetPtr rs = m_w.currentRecordset();
        // With a single record found there is nothing to choose between.
        if (!rs || !rs->isOpen() || rs->RecordCount() < 2)
            return;
        const int field = rs->fieldIndex(QString(fieldname::LongName));
        for (int i = 0; i < rs->RecordCount(); ++i) {
            // This comparison is exact: with /m/Song.mid and /m/song.mid both found, only the one
            // asked for matches. If none does, the find's current record stays.
            if (rs->rowValues(i).value(field).toString() == path) {
                rs->setAbsolutePosition(i);
                return;
            }
        }
    } catch (const TvError &e) {
        reportAddOneFileError(e);
    }
}

QString SongOpener::cataloguedCriteria(const QString &path) const
{
    const RecordsetPtr rs = m_w.currentRecordset();
    if (!rs || !rs->isOpen())
        return QString();
    Database &db = rs->database();
    QString disk;
    try {
        disk = volumeLookup().volumeName(path, cataloguedIn(db));
    } catch (const TvError &) {
        // the volume check of the add tells why
        return QString();
    }
    // A disk without a name cannot be matched to a record, so its songs are treated as not
    // catalogued.
    if (disk.isEmpty()
        || !db.hasRecord(QString(tablename::tabData),
                         {{QString(fieldname::LongName), path}, {QString(fieldname::DiskVolume), disk}}))
        return QString();
    // The four texts are filled in by one call, so a "%2" within a file name is not taken for a
    // placeholder, as it would be with chained calls.
    return QStringLiteral("[%1] = %2 And [%3] = %4")
        .arg(QString(fieldname::LongName), quoted(path), QString(fieldname::DiskVolume), quoted(disk));
}

void raiseProgram(QWidget &mainWindow)
{
    // An open modal dialog blocks the main window, so it is the one to bring forward. With no
    // dialog but a process active, nothing is raised.
    QWidget *front = QApplication::activeModalWidget();
    if (!front && !shared().bProcessActive) {
        front = &mainWindow;
        if (front->isMinimized())
            front->showNormal();
    }
    if (!front)
        return;
    front->raise();
    front->activateWindow();
}

}  // namespace tv
