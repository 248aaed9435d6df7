#include "launchers.h"

#include "clsprocess.h"
#include "frmconfig.h"

#include "app/activitylog.h"
#include "app/errorbox.h"
#include "app/mainhost.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "catalogue/datasource.h"
#include "catalogue/fieldnames.h"
#include "catalogue/recordset.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

namespace tv {

namespace {

const QString kConfigurationTitle = QStringLiteral("tuneVAULT32 Configuration");
constexpr int kObjectNotSet = 91;

RecordsetPtr currentRecordset(MainHost &host)
{
    RecordsetPtr rs = host.currentRecordset();
    if (!rs)
        throw TvError(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return rs;
}

bool isSequencerKey(const QString &k)
{
    return k == key::Sequencer1 || k == key::Sequencer2 || k == key::Sequencer3 || k == key::Sequencer4;
}

// Steps "disable, start, wait, enable" of a launch. The button stays off for the whole wait and
// comes back whatever happens, as far as the window's state allows.
void runAndWait(MainHost &host, QAction *button, const QString &program, const QString &arguments, bool playModeCommand)
{
    const QPointer<QAction> b(button);
    QMetaObject::Connection keepOff;
    if (b) {
        b->setEnabled(false);
        // Other states of the window give their commands back while the program runs (the end
        // of a song, of a record edit): this button stays off until its program has ended.
        keepOff = QObject::connect(b, &QAction::changed, b, [b] {
            if (b && b->isEnabled())
                b->setEnabled(false);
        });
    }
    const auto enableAgain = qScopeGuard([&] {
        QObject::disconnect(keepOff);
        if (!b)
            return;
        b->setEnabled(true);
        // The sequencer's button is also one of play mode's commands: the window's state has
        // the last word (off while a song plays, a record is changed, find waits for criteria).
        if (playModeCommand) {
            try {
                host.p_PlaymodeBtnEnable();
            } catch (const TvError &) {
                // The window may be closing with its catalogue; the button stays on.
            }
        }
    });
    clsProcess p;
    p.setProgramName(program);
    p.setArguments(arguments);
    p.Exec();
    waitForProgram(p, host.hostWindow());
    if (p.startFailed())
        throw TvError(err::kFileNotFound, p.errorText());
}

// The Lyrics check box of the window as it stands (it may differ from the stored record while
// the record is edited); the record's field where no box is bound to it.
bool lyricsChecked(MainHost &host, Recordset &rs)
{
    for (BoundControl *c : host.catalogueSource().boundControls()) {
        if (c->DataField().compare(fieldname::Lyrics, Qt::CaseInsensitive) == 0)
            return c->boundValue().toBool();
    }
    return rs.Value(fieldname::Lyrics).toBool();
}

}  // namespace

void waitForProgram(clsProcess &p, QWidget *window)
{
    const QPointer<QWidget> w(window);
    const bool watch = w && w->isVisible();
    while (!p.IsTerminated()) {
        QCoreApplication::processEvents();
        if (watch && (!w || !w->isVisible()))
            return;
    }
}

void StartSequenzer(MainHost &host, QAction *button)
{
    try {
        const QString active = getSetting(key::kActiveSequencer);
        if (active.isEmpty()) {
            openConfig(host.hostWindow(), true);
            return;
        }
        // Only the four sequencer keys name a program; any other text counts as none chosen.
        const QString path = isSequencerKey(active) ? getSetting(active) : QString();
        if (path.isEmpty()) {
            prompts().message(QStringLiteral("There's no Sequencer selected"), Buttons::OK, Icon::Information,
                              kConfigurationTitle);
            openConfig(host.hostWindow(), false);
            return;
        }
        const QString song = currentRecordset(host)->Value(fieldname::LongName).toString();
        runAndWait(host, button, path, song, true);
    } catch (const TvError &e) {
        showPlainError(e, errorLocation(QStringLiteral("frmtabData"), QStringLiteral("StartSequenzer")));
    }
}

void StartMixer(MainHost &host, QAction *button)
{
    try {
        const QString path = getSetting(key::Mixer);
        if (path.isEmpty()) {
            prompts().message(QStringLiteral("There's no mixer selected"), Buttons::OK, Icon::Information,
                              kConfigurationTitle);
            openConfig(host.hostWindow(), true);
            return;
        }
        runAndWait(host, button, path, QString(), false);
    } catch (const TvError &e) {
        showPlainError(e, errorLocation(QStringLiteral("frmtabData"), QStringLiteral("StartMixer")));
    }
}

void ShowLyrics(MainHost &host)
{
    try {
        const RecordsetPtr rs = currentRecordset(host);
        const QString song = rs->Value(fieldname::LongName).toString();
        const QString lyrics = song.isEmpty() ? QString() : findLyricsCompanion(song);
        if (lyrics.isEmpty() || !FileExists(lyrics) || !lyricsChecked(host, *rs)) {
            prompts().message(QStringLiteral("There's no textfile to view"), Buttons::OK, Icon::Exclamation,
                              QStringLiteral("tuneVAULT32 View Lyrics"));
            return;
        }
        startViewer(lyrics);
    } catch (const TvError &e) {
        if (isDriveError(e.number()))
            prompts().message(e.description() + QStringLiteral(" !  "), Buttons::OK, Icon::Critical, kAppName);
        else
            showPlainError(e, QStringLiteral("( modTuneVault.ShowLyrics)"));
    }
}

}  // namespace tv
