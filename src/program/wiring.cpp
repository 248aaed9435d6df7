/*
 * Fills the window's command slots with lambdas, so that calling a slot reaches the function of
 * the subsystem that does the work. The sequencer device and the player are made first, as
 * children of the window, because several lambdas capture their pointers. Toolbar buttons, data
 * sources and the output setting are looked up when they are needed, not when the slots are
 * filled.
 */
#include "wiring.h"

#include "about/frmabout.h"
#include "about/helpwindow.h"
#include "app/activitylog.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "catalogue/compact.h"
#include "catalogue/datasource.h"
#include "external/frmconfig.h"
#include "external/launchers.h"
#include "external/playmid.h"
#include "files/filehandling.h"
#include "mainwindow/frmtabdata.h"
#include "midi/addonefile.h"
#include "runwindows/compare.h"
#include "runwindows/update.h"
#include "runwindows/winseek.h"
#include "synth/chosenoutput.h"

#include <QApplication>

namespace tv {

void connectMainCommands(frmtabData &w)
{
    // The window's sequencer device (MMControl1) and its play mode; both live as long as the
    // window. The synthesizer loads on the first "Open", not here; each "Open" plays to the
    // output the settings name then, and the configuration lists the JACK ports to choose.
    auto *device = new ChosenOutputSequencer(
        {}, [] { return getSetting(key::kMidiOutput); }, {}, &w);
    setMidiPortLister([] { return jackMidiInputPorts(); });
    device->setObjectName(QStringLiteral("MMControl1"));
    auto *player = new PlayMid(w, *device, &w);

    // The lambdas hold the window by reference and the device and player by plain pointer, so no
    // slot may be called once the window is being destroyed.
    MainCommands &c = w.commands();
    c.AddOneFile = [&w, device] { AddOneFile(w, device); };
    c.addSongFile = [&w, device](const QString &path) { addSongFile(w, device, path); };
    c.BrowseDialog = [&w, device] { BrowseDialog(w, device); };
    c.p_FileCopy = [&w] { p_FileCopy(w); };
    c.p_FileMove = [&w] { p_FileMove(w); };
    c.p_FileRename = [&w] { p_FileRename(w); };
    c.p_FileDelete = [&w] { p_FileDelete(w); };
    c.frmConfig = [&w] { openConfig(&w, true); };
    c.ViewLogfile = [] { ViewLogfile(); };
    c.CompactTuneVault = [&w] {
        CompactCalls calls;
        // Qt stacks override cursors: each call with true needs one with false, or the wait cursor
        // stays.
        calls.setBusyPointer = [](bool busy) {
            if (busy)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        };
        calls.closeDataSources = [&w] {
            // Two passes on purpose: all three record sets are closed before the first database,
            // so none of these sources still has its set open when a database goes.
            for (DataSource *s : {&w.dattabData(), &w.dattabClass(), &w.dattabStyle()})
                s->closeRecordset();
            for (DataSource *s : {&w.dattabData(), &w.dattabClass(), &w.dattabStyle()})
                s->closeDatabase();
        };
        calls.refreshData = [&w] { w.p_RefreshData(); };
        // The database name is an argument, so it is read before CompactTuneVault starts and thus
        // before closeDataSources can run.
        CompactTuneVault(w.dattabData().DatabaseName(), prompts(), calls);
    };
    c.frmUpdate = [&w, device] { openUpdateWindow(w, device); };
    c.frmCompare = [&w] { openCompareWindow(w); };
    c.StartSequenzer = [&w] { StartSequenzer(w, w.toolbarButton(QStringLiteral("sequenzer"))); };
    c.StartMixer = [&w] { StartMixer(w, w.toolbarButton(QStringLiteral("mixer"))); };
    c.ShowLyrics = [&w] { ShowLyrics(w); };
    c.EnablePlayMid = [player](bool on) { player->EnablePlayMid(on); };
    c.helpContents = [&w] { showHelpContents(&w); };
    c.closeHelp = [] { closeHelp(); };
    c.frmAbout = [&w] { frmAbout::showAbout(&w); };
}

}  // namespace tv
