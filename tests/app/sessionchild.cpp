// A program of the tests: the main window as the start entry builds it, on the catalogue of a
// sandbox folder, with a scan of one folder running; SIGTERM ends its session. Prints the
// count of every file handed on (one a line), then "walk ended" and "ended".
//
//   tv_sessionchild SANDBOX FOLDER [MILLISECONDS]   (a pause after each file: a slow disk)

#include "app/programfolder.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "desktop/sessionclose.h"
#include "desktop/startup.h"
#include "mainwindow/frmtabdata.h"
#include "program/wiring.h"
#include "runwindows/winseek.h"
#include "support/fakevolumelookup.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 3)
        return 2;
    const QString sandbox = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int pauseMs = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    tv::setProgramFolderOverride(sandbox);
    tv::setSettingsFile(sandbox + QStringLiteral("/settings.ini"));
    tv::setExecutableFolderOverride(sandbox + QStringLiteral("/bin"));
    tv::test::FakeVolumeLookup volumes(QStringLiteral("SESSION"));

    tv::frmtabData w;
    tv::connectMainCommands(w);
    QObject::connect(&w, &tv::frmtabData::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    tv::endSessionOnTerminate(&w, [&w] { w.endSession(); });
    if (!tv::startWithSplash(w, [&w] { return w.Form_Load(); }))
        return 3;
    tv::frmSplash::closeActive();

    QTimer::singleShot(0, &w, [&] {
        tv::SharedValues &sv = tv::shared();
        sv.sSearchPath = folder;
        sv.sDiskVolume = QStringLiteral("SESSION");
        sv.bVolumeOK = true;
        auto *seek = new tv::frmWinSeek(w, nullptr);
        seek->show();
        QObject::connect(seek, &tv::frmWinSeek::fileHanded, seek, [pauseMs](const QString &, int count) {
            std::printf("%d\n", count);
            std::fflush(stdout);
            if (pauseMs > 0)
                QThread::msleep(pauseMs);
        });
        seek->cmdSearch_Click();
        std::printf("walk ended\n");
        std::fflush(stdout);
    });
    const int rc = app.exec();
    std::printf("ended\n");
    std::fflush(stdout);
    return rc;
}
