#pragma once
// The machine's memory figures for the about box. Tests install fixed figures.

#include <QString>
#include <QtGlobal>

namespace tv {

struct MemoryFigures {
    quint64 totalPhysical = 0;  // bytes
    int load = 0;               // percent of physical memory in use, 0 to 100
};

class MemoryStatus {
public:
    virtual ~MemoryStatus() = default;
    virtual MemoryFigures read() const = 0;
};

// The system's figures (readMemoryFigures of /proc/meminfo) unless a test installed another
// source.
const MemoryStatus &memoryStatus();

// The figures of a meminfo text in the kernel's form: total from MemTotal, the load from
// MemAvailable (from MemFree + Buffers + Cached where the kernel gives no MemAvailable). A file
// that cannot be read or holds no MemTotal gives the figures of sysinfo(2) (free + buffers).
MemoryFigures readMemoryFigures(const QString &meminfoPath);
// Installs m (not owned); nullptr goes back to the system's figures.
void setMemoryStatus(const MemoryStatus *m);

// The load in percent of a machine with total bytes of which available are free for use,
// rounded, kept within 0 to 100.
int memoryLoadPercent(quint64 total, quint64 available);

}  // namespace tv
