/*
 * Keeps one process-wide pointer that clock() reads afresh on each call, so an installed clock
 * must outlive its use.
 */
#include "clock.h"

namespace tv {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

const SystemClock kSystem;
const Clock *g_installed = nullptr;

}  // namespace

const Clock &clock() { return g_installed ? *g_installed : kSystem; }

void setClock(const Clock *c) { g_installed = c; }

}  // namespace tv
