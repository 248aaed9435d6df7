/*
 * Keeps one program-wide set of values, which a reset overwrites in place.
 */
#include "sharedvalues.h"

namespace tv {

static SharedValues g_shared;

SharedValues &shared() { return g_shared; }

void resetShared() { g_shared = SharedValues(); }

}  // namespace tv
