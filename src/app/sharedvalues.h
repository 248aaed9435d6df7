#pragma once
// The program-wide values: live while the program runs, false or empty at start.

#include <QString>

namespace tv {

struct SharedValues {
    QString sSearchPath;              // folder chosen for a scan, or the root of the disk of a file to add
    QString sDiskVolume;              // label found by the last successful volume check
    bool bVolumeOK = false;           // result of the last volume check
    bool bScanFlag = false;           // measure playing times while cataloguing
    bool bUpdateMode = false;         // GetScanData rewrites the current record instead of adding one
    bool bRunning = false;            // a scan, update or compare loop may go on
    bool bProcessActive = false;      // a scan, update or compare window is open
    bool bLogWritten = false;         // a not-found line was appended to the log and not yet shown
    bool bFoundRecords = false;       // find mode is active in the main window
    bool bRefreshingLookups = false;  // the lookup sources are being rebound
    QString sFindCriteria;            // criteria text of the main window's last search
};

SharedValues &shared();
// Back to the start values (for tests).
void resetShared();

}  // namespace tv
