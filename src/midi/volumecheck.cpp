/*
 * Asks the platform layer for the disk's name and leaves the outcome in the shared values; nothing
 * is returned, so callers read bVolumeOK afterwards.
 */
#include "volumecheck.h"

#include "app/errorbox.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "platform/tverror.h"
#include "platform/volume.h"

namespace tv {

void CheckDiskVolume(const CataloguedName &catalogued)
{
    SharedValues &sv = shared();
    try {
        const QString label = volumeLookup().volumeName(sv.sSearchPath, catalogued);
        if (!label.isEmpty()) {
            sv.sDiskVolume = label;
            sv.bVolumeOK = true;
            return;
        }
        // Cleared before the message is shown, so the flag already tells of the failure while the
        // box is up.
        sv.bVolumeOK = false;
        prompts().message(kNoVolumeMessage, Buttons::OK, Icon::Exclamation, kAppName);
    } catch (const TvError &e) {
        sv.bVolumeOK = false;
        showDriveOrPlainError(e, errorLocation(QStringLiteral("modTuneVault"), QStringLiteral("CheckDiskVolume")));
    }
}

}  // namespace tv
