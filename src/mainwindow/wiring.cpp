/*
 * Fills the main window's command slots for log file, help and about box; the lambdas capture the
 * window by reference, so it must outlive them.
 */
#include "wiring.h"

#include "about/frmabout.h"
#include "about/helpwindow.h"
#include "app/activitylog.h"
#include "frmtabdata.h"

namespace tv {

void connectMainCommands(frmtabData &w)
{
    MainCommands &c = w.commands();
    c.ViewLogfile = [] { ViewLogfile(); };
    c.HelpContents = [&w] { ShowHelpContents(&w); };
    c.CloseHelp = [] { CloseHelp(); };
    c.frmAbout = [&w] { frmAbout::showAbout(&w); };
}

}  // namespace tv
