#pragma once
// Where the program keeps its files: the catalogue default and the activity log live in the
// folder of the executable, or, where that folder is not writable (an installed copy), in the
// user's data folder.

#include <QString>

namespace tv {

// The folder of the executable, or the user's data folder where it is not writable; without
// a trailing "/". Created when it does not exist yet.
QString ProgramFolder();
// The rule itself, for an executable in exeDir.
QString ProgramFolderFor(const QString &exeDir);

// The default catalogue path: ProgramFolder() + "/tuneVAULT.mdb".
QString DefaultDatabasePath();

// The empty catalogue an installed copy ships (share/tunevault32/tuneVAULT.mdb beside the
// installed program, or in the system's data folders); empty when there is none.
QString DefaultCatalogueTemplate();

// First start of an installed copy: when nothing is at path yet, copy the template there (the
// copy is the user's, writable). True when path now holds a file.
bool ProvideCatalogueFromTemplate(const QString &path);

// For tests: use folder as the program's folder (empty: back to the real rule), and look for
// the template at templatePath (empty: the real places).
void setProgramFolderOverride(const QString &folder);
void setCatalogueTemplateOverride(const QString &templatePath);

}  // namespace tv
