#pragma once
// The catalogue's text order and its like: English, case-insensitive, fixed (not the user's
// locale). Registered on every connection the adapter opens; never named in the schema.

#include <string>
#include <string_view>

struct sqlite3;

namespace tv {

// Collation name used in the adapter's queries ("... COLLATE TVEN").
inline constexpr const char *kCollationName = "TVEN";
// Function name of the engine's like: tv_like(value, pattern).
inline constexpr const char *kLikeFunction = "tv_like";

// Three-way comparison in the catalogue's order (negative, 0, positive) of two UTF-8 texts.
// ASCII texts take a fast path that gives the same result as the full collation.
int collateCompare(std::string_view a, std::string_view b);
// The same for two texts known to be ASCII (no check).
int collateCompareAscii(std::string_view a, std::string_view b);
bool isAsciiText(std::string_view s);
// Appends the sort key of a UTF-8 text: byte-wise comparison of two keys (shorter first on a
// common start) gives the order of collateCompare of their texts.
// A sort of many texts builds one key each and then compares bytes, instead of asking the
// collation about every pair.
void appendSortKey(std::string_view text, std::string &out);

// True when text matches pattern: '*' any run of characters, '?' one character, every other
// character stands for itself; letter case is ignored.
bool likeMatch(std::string_view text, std::string_view pattern);

// Registers the collation and the like function on a connection. Throws TvError.
void registerCollation(sqlite3 *db);

}  // namespace tv
