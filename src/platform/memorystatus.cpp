#include "memorystatus.h"

#include <QFile>

#include <cmath>
#include <sys/sysinfo.h>

namespace tv {

namespace {

// MemAvailable of /proc/meminfo in bytes (the kernel's estimate that counts reclaimable page
// cache as available); 0 when it cannot be read.
quint64 memAvailableBytes()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith("MemAvailable:")) {
            const QList<QByteArray> parts = line.mid(13).simplified().split(' ');
            bool ok = false;
            const quint64 kb = parts.value(0).toULongLong(&ok);
            return ok ? kb * 1024 : 0;
        }
    }
    return 0;
}

class SystemMemoryStatus final : public MemoryStatus {
public:
    MemoryFigures read() const override
    {
        MemoryFigures m;
        struct sysinfo info {};
        if (sysinfo(&info) != 0)
            return m;
        const quint64 unit = info.mem_unit ? info.mem_unit : 1;
        m.totalPhysical = quint64(info.totalram) * unit;
        quint64 available = memAvailableBytes();
        if (available == 0)
            available = (quint64(info.freeram) + quint64(info.bufferram)) * unit;
        m.load = memoryLoadPercent(m.totalPhysical, available);
        return m;
    }
};

const SystemMemoryStatus g_system;
const MemoryStatus *g_installed = nullptr;

}  // namespace

const MemoryStatus &memoryStatus() { return g_installed ? *g_installed : g_system; }

void setMemoryStatus(const MemoryStatus *m) { g_installed = m; }

int memoryLoadPercent(quint64 total, quint64 available)
{
    if (total == 0)
        return 0;
    if (available > total)
        available = total;
    const double used = double(total - available) * 100.0 / double(total);
    return int(std::lround(used));
}

}  // namespace tv
