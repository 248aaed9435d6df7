#pragma once
// Connects the main window's command slots (maincommands.h) to the functions of the
// subsystems that carry them out. The start entry calls it once; tests fill the slots
// themselves.

namespace tv {

class frmtabData;

void connectMainCommands(frmtabData &w);

}  // namespace tv
