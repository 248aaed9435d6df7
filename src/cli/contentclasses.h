#pragma once
// Which of a few files hold the same bytes, found in stages as the fast duplicate finders do:
// first their sizes, then the first block of those that share a size, then the rest of those
// that share a first block, compared byte by byte a chunk at a time. A file is read only as far
// as it takes to tell it apart from every other one, and never twice; the final word is a byte
// comparison, so equal means equal, not a hash that agrees.

#include <QList>
#include <QString>

namespace tv::cli {

// For each path (an empty one is not looked at): the index of the first path whose file holds
// the same bytes (its own index when none before it does), or -1 when its content could not be
// compared (not a regular file, not opened, or a read that failed or came short of the size).
QList<qsizetype> contentClasses(const QList<QString> &paths);

}  // namespace tv::cli
