#include "memorystatus.h"

#include <QFile>

#include <cmath>
#include <optional>
#include <sys/sysinfo.h>

namespace tv {

namespace {

// The value of one "Key:   1234 kB" line of a meminfo text, in bytes.
std::optional<quint64> meminfoValue(const QByteArray &text, QByteArrayView key)
{
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(at, end - at);
        if (line.size() > key.size() && line.startsWith(key) && line.at(key.size()) == ':') {
            const QList<QByteArray> parts = line.sliced(key.size() + 1).toByteArray().simplified().split(' ');
            bool ok = false;
            const quint64 kb = parts.value(0).toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            return kb * 1024;
        }
        at = end + 1;
    }
    return std::nullopt;
}

class SystemMemoryStatus final : public MemoryStatus {
public:
    MemoryFigures read() const override { return readMemoryFigures(QStringLiteral("/proc/meminfo")); }
};

const SystemMemoryStatus kSystem;
const MemoryStatus *g_installed = nullptr;

}  // namespace

MemoryFigures readMemoryFigures(const QString &meminfoPath)
{
    MemoryFigures m;
    // The kernel's files report no size and are at their end before the first read: they are
    // read until a read returns nothing, which readAll does.
    QByteArray text;
    QFile f(meminfoPath);
    if (f.open(QIODevice::ReadOnly))
        text = f.readAll();
    const std::optional<quint64> total = meminfoValue(text, "MemTotal");
    if (total) {
        m.totalPhysical = *total;
        std::optional<quint64> available = meminfoValue(text, "MemAvailable");
        if (!available) {
            // Kernels older than the estimate: what is free and what the caches would give up.
            available = meminfoValue(text, "MemFree").value_or(0) + meminfoValue(text, "Buffers").value_or(0)
                        + meminfoValue(text, "Cached").value_or(0);
        }
        m.load = memoryLoadPercent(m.totalPhysical, *available);
        return m;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return m;
    const quint64 unit = info.mem_unit ? info.mem_unit : 1;
    m.totalPhysical = quint64(info.totalram) * unit;
    m.load = memoryLoadPercent(m.totalPhysical, (quint64(info.freeram) + quint64(info.bufferram)) * unit);
    return m;
}

const MemoryStatus &memoryStatus() { return g_installed ? *g_installed : kSystem; }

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
