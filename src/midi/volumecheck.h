#pragma once
// The volume check that guards every cataloguing run: the disk that holds sSearchPath must have
// a name (its label, or its UUID), because every record carries the name of its disk.

#include "platform/volume.h"

#include <QString>

namespace tv {

inline const QString kNoVolumeMessage = QStringLiteral(
    "There's no volume on disk, you must label it before you scan or save new records");

// Looks up the disk of sSearchPath (tv::volumeLookup()). A name found: sDiskVolume := it,
// bVolumeOK := true. No name: the label message (exclamation icon), bVolumeOK := false. A disk
// that is gone, not ready or not readable (errors 68 to 71): "Drive not ready" (critical icon),
// bVolumeOK := false. Any other failure: the error's text followed by
// "( modTuneVault.(Allgemein)_CheckDiskVolume)", bVolumeOK := false. sDiskVolume keeps the last
// good name whenever the check fails. A disk that catalogued knows by its serial keeps that
// name (knownName, platform/volume.h).
void CheckDiskVolume(const CataloguedName &catalogued = {});

}  // namespace tv
