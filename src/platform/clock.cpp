/*
 * Chooses between the built-in clock and an installed one at each call; a reference kept across
 * setClock stays with the earlier clock.
 */
#include "clock.h"

namespace tv {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

const SystemClock g_system;
const Clock *g_installed = nullptr;

}  // namespace

const Clock &clock() { return g_installed ? *g_installed : g_system; }

void setClock(const Clock *c) { g_installed = c; }

}  // namespace tv
