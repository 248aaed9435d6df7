#pragma once
// The disks a command's output left out because they did not answer in time, said on standard
// error: "tunevault-cli: find: the disk mounted at '/mnt/share' does not answer: ...".

#include "clicommand.h"

#include "export/diskmap.h"

namespace tv::cli {

inline void reportNotAnswering(const Command &command, const DiskMap &disks)
{
    for (const QString &point : disks.notAnswering())
        err(QStringLiteral("tunevault-cli: %1: %2\n")
                .arg(QString::fromUtf8(command.name), printable(notAnsweringText(point))));
}

}  // namespace tv::cli
