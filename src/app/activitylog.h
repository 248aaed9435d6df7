#pragma once
// The activity log "tuneVAULT.log" in the program's folder: the maintenance runs note the song
// files they did not find, one line each. Lines are written in UTF-8 (the 8-bit form of
// Linux file names, so every path is kept as it is) and end with CR LF.

#include <QDate>
#include <QString>
#include <QTime>

namespace tv {

inline const QString kUpdateNotFound = QStringLiteral("UPDATE - FILE NOT FOUND: ");
inline const QString kCompareNotFound = QStringLiteral("COMPARE - FILE NOT FOUND: ");
// A record whose file could not be looked up; the reason follows in brackets.
inline const QString kCompareNotChecked = QStringLiteral("COMPARE - FILE NOT CHECKED ");

// programFolder() + "/tuneVAULT.log".
QString logFilePath();

// Opens the log for appending, writes line and CR LF, closes it: the line is on disk at once.
// Throws TvError when the log cannot be written. A log path that is there but no regular file
// (a FIFO, a folder) is not opened: one message a run of the program says so, and false is
// returned.
bool appendLogLine(const QString &line);
// The refusal above is told again (for tests).
void resetLogRefusal();

// prefix + date + ", " + time + ", " + path, date in the locale's short date form and time in
// its time form with seconds, both of the clock's now().
QString notFoundLine(const QString &prefix, const QString &path);
// The locale's time form with hours, minutes and seconds (the short form, seconds added where
// it has none).
QString logTimeText(const QTime &time);
QString logDateText(const QDate &date);

// Appends the not-found line and sets bLogWritten (not when the log is refused).
void logFileNotFound(const QString &prefix, const QString &path);

// The program that shows text files: the Viewer setting, or "xdg-open" when it is empty.
QString viewerProgram();

// Starts the viewer with path as its one argument. On failure shows the plain message box with
// the reason and returns false.
bool startViewer(const QString &path);

// When a run's window closes: if bLogWritten, append an empty line and open the log in the
// viewer; bLogWritten is cleared in every case.
void ShowLogIfWritten();

// "&View logfile": the log in the viewer, or "There's no logfile to view".
void ViewLogfile();

}  // namespace tv
