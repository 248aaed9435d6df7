#pragma once
// A value of the machine's /proc/meminfo, read line by line with the standard library, so that
// tests compare the program's figures with the file's own.

#include <QtGlobal>

#include <fstream>
#include <string>

namespace tv::test {

// The value of key ("MemTotal", "MemAvailable", ...) in kB; -1 when the file has no such line.
inline qint64 procMeminfoKB(const char *key)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    const std::string prefix = std::string(key) + ':';
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

}  // namespace tv::test
