#pragma once
// Whole-file operations of the engine.

#include <QString>

namespace tv {

// Makes an empty catalogue from the schema; refuses an existing file (TvError 58).
void CreateDatabase(const QString &path);

// Checks the file's integrity and recovers what can be recovered, in place. Throws TvError
// when the file cannot be repaired.
void RepairDatabase(const QString &path);

// Writes a compact copy of source to target (which must not exist), with the collation named
// by the locale text (";LANGID=0x0409;CP=1252;COUNTRY=0").
void CompactDatabase(const QString &source, const QString &target, const QString &locale);

// Integrity check: true when the file passes the engine's check.
bool CheckIntegrity(const QString &path, QString *report = nullptr);

}  // namespace tv
