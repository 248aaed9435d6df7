#pragma once

#include "fieldnames.h"

#include "platform/volume.h"
// Names users gave disks that have none of their own (tunevault-cli scan --volume), kept in the
// catalogue's table kTabVolumeNames, made when a name is first given:
//
//   CREATE TABLE kTabVolumeNames (FileSystem VARCHAR(4096) PRIMARY KEY, DiskVolume VARCHAR(255) NOT NULL)
//
// FileSystem is what identifies the file system (tv::FileSystemIds::identity), DiskVolume the
// name its records carry. A catalogue without the table has given no names; other tools may
// ignore it.

namespace tv {

inline const char *const kVolumeNamesTable = tablename::kTabVolumeNames.data();
// Makes the table where it is missing.
inline const char *const kVolumeNamesSchema = "CREATE TABLE IF NOT EXISTS tabVolumeNames (FileSystem VARCHAR(4096) "
                                              "PRIMARY KEY, DiskVolume VARCHAR(255) NOT NULL)";

// They are read and given through the catalogue (Database::givenVolumeNames, giveVolumeName).

class Database;

// Whether db's tabData holds songs on a disk of that name, for knownName (platform/volume.h);
// a catalogue that cannot tell answers no. db must outlive the function.
CataloguedName cataloguedIn(Database &db);

}  // namespace tv
