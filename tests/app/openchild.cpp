// A program of the tests: the window program as its start entry runs it (run.h), on the
// catalogue of a sandbox folder, every disk named SESSION, with the song files given. Its
// questions go through the prompts seam to its standard streams: each is printed as
// "ask: TITLE | TEXT" and answered by the next line of standard input ("Yes", "No", "OK"),
// which it waits for in an event loop, as a message box does. Prints "loaded" once the window
// is loaded, and for each song file opened "opened PATH | CAPTION | STATUS | LONGNAME" (the
// window's caption, the navigator's text and the current record's path).
//
//   tv_openchild SANDBOX [FILE...]

#include "app/programfolder.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "catalogue/datasource.h"
#include "catalogue/recordset.h"
#include "mainwindow/frmtabdata.h"
#include "program/openwith.h"
#include "program/run.h"
#include "support/fakevolumelookup.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class LinePrompts : public tv::Prompts {
public:
    LinePrompts() { tv::setPrompts(this); }
    ~LinePrompts() override { tv::setPrompts(nullptr); }

    tv::Answer message(const QString &text, tv::Buttons, tv::Icon, const QString &title) override
    {
        say(QStringLiteral("ask: %1 | %2").arg(title, text));
        const QString answer = readLine();
        if (answer == QLatin1String("Yes"))
            return tv::Answer::Yes;
        if (answer == QLatin1String("No"))
            return tv::Answer::No;
        return tv::Answer::OK;
    }
    std::optional<QString> input(const QString &prompt, const QString &title, const QString &) override
    {
        say(QStringLiteral("ask: %1 | %2").arg(title, prompt));
        readLine();
        return std::nullopt;
    }
    std::optional<QString> openFile(const tv::FileDialogRequest &request) override
    {
        say(QStringLiteral("ask: %1 | (file)").arg(request.title));
        readLine();
        return std::nullopt;
    }
    std::optional<QString> folder(const QString &title, const QString &) override
    {
        say(QStringLiteral("ask: %1 | (folder)").arg(title));
        readLine();
        return std::nullopt;
    }

private:
    // The next line of standard input; the event loop runs meanwhile.
    QString readLine()
    {
        while (!m_buffer.contains('\n')) {
            QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
            QEventLoop loop;
            QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
            loop.exec();
            char chunk[256];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0)
                return QString();  // the test has gone
            m_buffer.append(chunk, n);
        }
        const qsizetype end = m_buffer.indexOf('\n');
        const QString line = QString::fromUtf8(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
        return line;
    }
    QByteArray m_buffer;
};

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString sandbox = QString::fromLocal8Bit(argv[1]);
    QStringList files;
    for (int i = 2; i < argc; ++i)
        files << tv::absoluteSongPath(QString::fromLocal8Bit(argv[i]));
    tv::setProgramFolderOverride(sandbox);
    tv::setSettingsFile(sandbox + QStringLiteral("/settings.ini"));
    tv::setExecutableFolderOverride(sandbox + QStringLiteral("/bin"));
    tv::test::FakeVolumeLookup volumes(QStringLiteral("SESSION"));
    LinePrompts prompts;

    tv::ProgramHooks hooks;
    hooks.loaded = [](tv::frmtabData &w, tv::SongOpener &opener) {
        QObject::connect(&opener, &tv::SongOpener::songOpened, &w, [&w](const QString &path) {
            const tv::RecordsetPtr rs = w.currentRecordset();
            const QString current = rs && rs->isOpen() && rs->AbsolutePosition() >= 0
                                        ? rs->Value(QStringLiteral("LongName")).toString()
                                        : QString();
            say(QStringLiteral("opened %1 | %2 | %3 | %4")
                    .arg(path, w.windowTitle(), w.dattabData().Caption(), current));
        });
        say(QStringLiteral("loaded"));
    };
    return tv::runWindowProgram(files, hooks);
}
