/*
 * Holds one process-wide flag; setting it also clears shared().bRunning, which resetting does not
 * restore.
 */
#include "sessionend.h"

#include "sharedvalues.h"

namespace tv {

namespace {

bool g_ending = false;

}  // namespace

bool sessionEnding() { return g_ending; }

void markSessionEnding()
{
    g_ending = true;
    shared().bRunning = false;
}

void resetSessionEnd() { g_ending = false; }

}  // namespace tv
