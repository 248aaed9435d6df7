#pragma once
// Catalogues whose journal index cannot live in shared memory: on a network file system
// (NFS, SMB/CIFS, SSHFS), where the memory another computer maps is not the same, or on a
// file system that cannot map files into shared memory at all (a FUSE mount with direct
// input and output). Such a catalogue is opened with its index in the connection's own
// memory (SQLite's exclusive locking mode, set before the first read): one program at a time
// uses it, and the program's own further opens of it share the one connection.

#include <QString>

namespace tv {

// True when the catalogue at path (absolute) lies on a network file system, as the mount
// table tells (no descriptor is opened on the file).
bool onNetworkFileSystem(const QString &path);

// The program found that the catalogue at path needs its index in its own memory (either of
// the above); further connections of the program to it and to its work files beside it
// (CatalogueHold, checkIntegrity, compact) are then opened in the same mode.
void rememberPrivateIndex(const QString &path);
bool needsPrivateIndex(const QString &path);

// True for the engine's extended result codes of a journal's shared index it could not map.
bool sharedMemoryFailed(int extendedCode);

// What the window's status bar and the command line say once for such a catalogue.
QString privateIndexNotice(const QString &path);

// The refusal of a catalogue in such use by another program.
QString inUseText(const QString &path);

}  // namespace tv
