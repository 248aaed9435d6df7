#include "run.h"

#include "about/helpwindow.h"
#include "app/commandline.h"
#include "catalogue/datasource.h"
#include "desktop/programicon.h"
#include "desktop/sessionclose.h"
#include "desktop/startup.h"
#include "mainwindow/frmtabdata.h"
#include "mainwindow/toolbaricons.h"
#include "platform/appname.h"
#include "program/openwith.h"
#include "program/wiring.h"

#include <QApplication>
#include <QLockFile>
#include <QSessionManager>

namespace tv {

namespace {

const QString kProgram = QStringLiteral("tunevault32");

void warn(const QString &name, const QString &failure) { writeErr(failureText(kProgram, name, failure)); }

}  // namespace

int runWindowProgram(const QStringList &files, const ProgramHooks &hooks)
{
    QApplication::setApplicationName(kAppName);
    // The desktop entry's name: the AppStream ID.
    QApplication::setDesktopFileName(QStringLiteral("com.kelvoware.tunevault32"));
    QApplication::setWindowIcon(programIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    // the help shows the toolbar's buttons with the pictures the toolbar has
    setHelpToolbarIcons([](const QString &key) { return toolbarIcon(key); });

    // The window exists before anything can ask a question (a settings file that is no file),
    // so that the end of the session answers it.
    InstanceServer server;
    frmtabData w;
    connectMainCommands(w);
    SongOpener opener(w);
    opener.open(files);
    QObject::connect(&server, &InstanceServer::filesHanded, &w, [&w, &opener](const QStringList &handed) {
        raiseProgram(w);
        opener.open(handed);
    });
    bool unloaded = false;
    QObject::connect(&w, &frmtabData::unloaded, qApp, [&unloaded] { unloaded = true; });
    QObject::connect(&w, &frmtabData::unloaded, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Logging off or shutting down closes the window without a question.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &w,
                     [&w](QSessionManager &) { w.setSessionEnding(true); });
    endSessionOnTerminate(&w, [&w] { w.endSession(); });

    // One window per catalogue: a program that has it open takes the files. The lock keeps two
    // starts at the same moment from both opening a window.
    {
        const QString socket = instanceSocketPath(catalogueToOpen());
        QLockFile lock(socket + QStringLiteral(".lock"));
        if (!socket.isEmpty())
            lock.lock();
        QString failure;
        switch (handToRunningProgram(socket, files, &failure)) {
        case HandOver::Done: return 0;
        case HandOver::Failed: warn(QString(), failure); return 1;
        case HandOver::NoneRunning: break;
        }
        if (!socket.isEmpty() && !server.listen(socket, &failure))
            warn(socket, failure);
    }

    if (!startWithSplash(w, [&w] { return w.Form_Load(); }))
        return 0;
    if (sessionEnding()) {
        // the session ended while the window loaded
        w.endSession();
        return 0;
    }
    // The catalogue chosen while loading may be another than the one listened for.
    // So is one opened later from the File menu: the files of a later start on it come here.
    auto listenFor = [&server](const QString &catalogue) {
        const QString opened = instanceSocketPath(catalogue);
        if (!opened.isEmpty() && opened != server.socketPath()) {
            QString failure;
            if (!server.listen(opened, &failure))
                warn(opened, failure);
        }
    };
    listenFor(w.dattabData().DatabaseName());
    QObject::connect(&w, &frmtabData::catalogueOpened, &server, listenFor);
    if (hooks.loaded)
        hooks.loaded(w, opener);
    opener.start();
    const int rc = QApplication::exec();
    // The loop ended without the window closing (the session manager ended the program):
    // the window is unloaded as at the end of a session, so its position is kept.
    if (!unloaded)
        w.endSession();
    return rc;
}

}  // namespace tv
