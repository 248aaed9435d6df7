#pragma once
// The main window's menu entries by index, named once. The index is the entry's place in its
// menu's control array: the hundreds name the menu (100 File, 200 Edit, 400 Options, 500
// Help), the rest the entry; separators have an index too. The main window's menu table
// (mainwindow/frmtabdata.cpp) builds the entries from these; the command table
// (commandtable.h) routes them and says in which data form states they are on, the data form
// switches them through DataFormHost, and the tests name them the same way.

namespace tv::menu {

enum Index : int {
    // &File; the catalogue's own entries come first in the menu (after them a separator), where
    // a user looks for them, with indexes after the menu's others
    FileNewCatalogue = 110,     // "&New catalogue…"
    FileOpenCatalogue = 111,    // "&Open catalogue…"
    FileBackupCatalogue = 112,  // "&Back up catalogue…"
    FileSeparator0 = 113,
    FileCopy = 101,    // "&Copy file (no database action)"
    FileMove = 102,    // "&Move file and database entry"
    FileRename = 103,  // "&Rename file and database entry"
    FileDelete = 104,  // "&Delete file and database entry"
    FileSeparator1 = 105,
    FileExportFound = 106,  // "Export found records…"
    FileSeparator2 = 108,
    FileExit = 109,  // "E&xit"
    // &Edit
    NewRecord = 201,  // "Ne&w Record"
    ScanFiles = 202,  // "&Scan for Midi-Files"
    EditSeparator1 = 203,
    EditRecord = 204,    // "&Edit Record"
    UndoEdit = 205,      // "&Undo Edit"
    UpdateRecord = 206,  // "U&pdate Record"
    CopyRecord = 207,    // "&Copy Record to Clipboard"
    EditSeparator2 = 208,
    DeleteRecord = 209,  // "&Delete Record"
    EditSeparator3 = 210,
    FindActivate = 211,    // "&Acivate FindMode"
    FindRun = 212,         // "&Run find"
    CopyFound = 213,       // "Copy all/selected records to clipboard" (hidden)
    DeleteFound = 214,     // "Delete all/selected records"
    FindDeactivate = 215,  // "Deac&tivate FindMode"
    // &Options
    Configuration = 401,  // "&Configuration"
    ViewLogfile = 402,    // "&View logfile"
    OptionsSeparator1 = 404,
    CompactCatalogue = 405,  // "&Repair and compact tuneVAULT32"
    OptionsSeparator2 = 408,
    UpdateMidiInfo = 409,  // "Update &Midi-Info"
    CompareFiles = 410,    // "Compare Files / tuneVAULT32"
    OptionsSeparator3 = 411,
    DiskList = 412,  // "&Disks…": the disks window
    // &Help
    HelpContents = 501,  // "&Help Contents"
    HelpSearch = 502,    // "&Search for help on..." (hidden)
    HelpSeparator = 504,
    About = 505,  // "&About"
};

}  // namespace tv::menu
