#include "collation.h"

#include "sqlitehandles.h"

#include "platform/tverror.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>

#include <QList>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tv {

namespace {

struct English {
    UCollator *collator = nullptr;
    // Rank of each ASCII character in the collation at secondary strength; 0: ignorable.
    std::array<unsigned char, 128> rank{};

    English()
    {
        UErrorCode status = U_ZERO_ERROR;
        collator = ucol_open("en", &status);
        if (U_FAILURE(status) || !collator)
            return;
        ucol_setStrength(collator, UCOL_SECONDARY);
        std::vector<int> chars;
        for (int c = 0; c < 128; ++c) {
            const UChar s[1] = {static_cast<UChar>(c)};
            if (ucol_strcoll(collator, s, 1, nullptr, 0) == UCOL_EQUAL)
                rank[c] = 0;
            else
                chars.push_back(c);
        }
        auto cmp = [this](int a, int b) {
            const UChar sa[1] = {static_cast<UChar>(a)};
            const UChar sb[1] = {static_cast<UChar>(b)};
            return ucol_strcoll(collator, sa, 1, sb, 1) == UCOL_LESS;
        };
        std::stable_sort(chars.begin(), chars.end(), cmp);
        unsigned char r = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i == 0 || cmp(chars[i - 1], chars[i]))
                ++r;
            rank[chars[i]] = r;
        }
    }
    ~English()
    {
        if (collator)
            ucol_close(collator);
    }
};

const English &english()
{
    static const English e;
    return e;
}

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c & 0x80)
            return false;
    return true;
}

int asciiCompare(const English &e, std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && e.rank[static_cast<unsigned char>(a[i])] == 0)
            ++i;
        while (j < b.size() && e.rank[static_cast<unsigned char>(b[j])] == 0)
            ++j;
        const bool endA = i == a.size(), endB = j == b.size();
        if (endA || endB)
            return endA == endB ? 0 : (endA ? -1 : 1);
        const int ra = e.rank[static_cast<unsigned char>(a[i])];
        const int rb = e.rank[static_cast<unsigned char>(b[j])];
        if (ra != rb)
            return ra < rb ? -1 : 1;
        ++i;
        ++j;
    }
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// ICU's sort key of a UTF-8 text (ill-formed bytes as U+FFFD), appended without its closing zero.
void appendIcuKey(UCollator *collator, std::string_view utf8, std::string &out)
{
    thread_local std::vector<UChar> units;
    units.resize(utf8.size() + 1);  // never more UTF-16 units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), int32_t(units.size()), &length, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                         nullptr, &status);
    if (U_FAILURE(status)) {
        out.append(utf8);
        return;
    }
    const size_t at = out.size();
    size_t room = size_t(length) * 4 + 16;
    for (;;) {
        out.resize(at + room);
        const int32_t written = ucol_getSortKey(collator, units.data(), length,
                                                reinterpret_cast<uint8_t *>(out.data() + at), int32_t(room));
        if (written > 0 && size_t(written) <= room) {
            out.resize(at + size_t(written) - 1);
            return;
        }
        room = written > 0 ? size_t(written) : room * 2;
    }
}

// Sort keys of ASCII texts built from tables instead of ICU: the primary weights of each
// character, the level separator, then the secondary weights of a run of n characters (all of
// ASCII's have the common one), as ICU writes them. A sort builds one key per record, and for
// ASCII texts this costs a tenth of ICU's. The tables are taken from ICU and checked against it
// on every pair of ASCII characters and on longer texts; if any key differs, every key comes
// from ICU.
struct AsciiKeys {
    static constexpr size_t kLongest = 96;  // non-ignorable characters; longer texts ask ICU
    static constexpr size_t kWidest = 4;    // bytes of one character's primary weights
    std::array<std::array<char, kWidest>, 128> primary{};
    std::array<unsigned char, 128> width{};  // 0: ignorable
    std::array<std::string, kLongest + 1> secondary;
    bool usable = false;

    explicit AsciiKeys(UCollator *collator)
    {
        if (!collator)
            return;
        std::string key;
        auto icu = [&](std::string_view text) {
            key.clear();
            appendIcuKey(collator, text, key);
            return key;
        };
        for (int c = 0; c < 128; ++c) {
            const std::string k = icu(std::string(1, char(c)));
            const size_t w = std::min(k.find('\x01'), k.size());
            if (w > kWidest)
                return;
            std::copy_n(k.data(), w, primary[size_t(c)].data());
            width[size_t(c)] = static_cast<unsigned char>(w);
        }
        for (size_t n = 0; n <= kLongest; ++n) {
            const std::string k = icu(std::string(n, 'a'));
            const size_t sep = k.find('\x01');
            if (sep == std::string::npos)
                return;
            secondary[n] = k.substr(sep);
        }
        usable = true;
        std::string mine;
        auto agrees = [&](std::string_view text) {
            mine.clear();
            return append(text, mine) && mine == icu(text);
        };
        for (int a = 0; a < 128 && usable; ++a)
            for (int b = 0; b < 128 && usable; ++b) {
                const char pair[2] = {char(a), char(b)};
                usable = agrees(std::string_view(pair, 2));
            }
        unsigned seed = 4711;
        for (int i = 0; i < 2000 && usable; ++i) {
            std::string text;
            seed = seed * 1103515245u + 12345u;
            const size_t length = (seed >> 16) % 100;
            for (size_t j = 0; j < length; ++j) {
                seed = seed * 1103515245u + 12345u;
                text.push_back(char((seed >> 16) % 128));
            }
            usable = agrees(text);
        }
    }

    // False (and nothing appended) for a text beyond ASCII or with more non-ignorable
    // characters than the tables hold.
    bool append(std::string_view text, std::string &out) const
    {
        const size_t at = out.size();
        out.resize(at + text.size() * kWidest);
        char *to = out.data() + at;
        size_t n = 0;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c & 0x80) {
                out.resize(at);
                return false;
            }
            const size_t w = width[c];
            std::memcpy(to, primary[c].data(), kWidest);
            to += w;
            n += w != 0;
        }
        out.resize(size_t(to - out.data()));
        if (n > kLongest) {
            out.resize(at);
            return false;
        }
        out.append(secondary[n]);
        return true;
    }
};

const AsciiKeys &asciiKeys()
{
    static const AsciiKeys keys(english().collator);
    return keys;
}

template <typename Seq, typename Eq> bool wildcard(const Seq &t, const Seq &p, Eq eq)
{
    using Index = decltype(t.size());
    Index ti = 0, pi = 0, starT = 0, starP = Index(-1);
    const Index none = Index(-1);
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi] == '?' || eq(p[pi], t[ti]))) {
            ++pi;
            ++ti;
        } else if (starP != none) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

void collateCallbackDestroy(void *) {}

int collateCallback(void *, int n1, const void *s1, int n2, const void *s2)
{
    return collateCompare(std::string_view(static_cast<const char *>(s1), size_t(n1)),
                          std::string_view(static_cast<const char *>(s2), size_t(n2)));
}

// The code point of UTF-8 text at *i, case-folded on its own; *i moves past it. A byte that
// starts no valid sequence stands for U+FFFD, as in QString::fromUtf8.
char32_t nextFolded(std::string_view s, size_t *i)
{
    const auto c = static_cast<unsigned char>(s[*i]);
    if (c < 0x80) {
        ++*i;
        return char32_t(asciiLower(char(c)));
    }
    char32_t cp = 0xFFFD;
    size_t len = 1;
    const size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (need && *i + need <= s.size()) {
        char32_t v = c & (0xFF >> (need + 1));
        bool ok = true;
        for (size_t k = 1; k < need && ok; ++k) {
            const auto cc = static_cast<unsigned char>(s[*i + k]);
            ok = (cc & 0xC0) == 0x80;
            v = (v << 6) | (cc & 0x3F);
        }
        const bool shortest = (need == 3 && v >= 0x800) || (need == 4 && v >= 0x10000 && v <= 0x10FFFF) || need == 2;
        if (ok && shortest && !(v >= 0xD800 && v <= 0xDFFF)) {
            cp = v;
            len = need;
        }
    }
    *i += len;
    return QChar::toCaseFolded(cp);
}

// Code points of UTF-8 text, each case-folded on its own.
void foldUtf8(std::string_view s, std::u32string &out)
{
    out.clear();
    for (size_t i = 0; i < s.size();)
        out.push_back(nextFolded(s, &i));
}

// A like pattern prepared once for the texts it meets. Most patterns start with letters (a find
// by the first letters of a title, "Love*"): that start is compared while the text is read, so
// a text that does not begin with it costs a character or two, and a pattern that ends in stars
// after it needs nothing more.
struct LikePattern {
    std::string_view text;  // as given
    bool ascii = true;
    std::u32string folded;             // each code point case-folded
    size_t literal = 0;                // code points before the first wildcard
    bool exact = false;                // no wildcard at all
    bool starsAfter = false;           // only stars after the literal start (at least one)
    std::unique_ptr<std::string> own;  // the text, where the pattern keeps it itself

    explicit LikePattern(std::string_view pattern) : text(pattern), ascii(isAscii(pattern))
    {
        foldUtf8(pattern, folded);
        while (literal < folded.size() && folded[literal] != U'*' && folded[literal] != U'?')
            ++literal;
        exact = literal == folded.size();
        starsAfter = !exact && std::all_of(folded.begin() + qsizetype(literal), folded.end(), [](char32_t c) {
            return c == U'*';
        });
    }

    bool matches(std::string_view t) const
    {
        size_t i = 0;
        for (size_t k = 0; k < literal; ++k) {
            if (i >= t.size() || nextFolded(t, &i) != folded[k])
                return false;
        }
        if (exact)
            return i == t.size();
        if (starsAfter)
            return true;
        const std::string_view rest = t.substr(i);
        if (ascii && isAscii(rest)) {
            return wildcard(rest, text.substr(literal),
                            [](char pc, char tc) { return asciiLower(pc) == asciiLower(tc); });
        }
        thread_local std::u32string foldedRest;
        foldUtf8(rest, foldedRest);
        const std::u32string_view p = std::u32string_view(folded).substr(literal);
        return wildcard(std::u32string_view(foldedRest), p, [](char32_t pc, char32_t tc) { return pc == tc; });
    }
};

void deletePattern(void *p) { delete static_cast<LikePattern *>(p); }

void likeCallback(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view text = valueUtf8(argv[0]);
    // The pattern is prepared once per statement, not once per row; SQLite keeps it with the
    // statement while the pattern stays the same value.
    auto *kept = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 1));
    std::unique_ptr<LikePattern> made;
    if (!kept) {
        // The pattern's text lives as long as the argument's value, which the kept pattern
        // outlives: it keeps a copy.
        auto owned = std::make_unique<std::string>(valueUtf8(argv[1]));
        made = std::make_unique<LikePattern>(*owned);
        made->own = std::move(owned);
        kept = made.get();
    }
    sqlite3_result_int(ctx, kept->matches(text) ? 1 : 0);
    if (made)
        sqlite3_set_auxdata(ctx, 1, made.release(), deletePattern);  // SQLite may drop it at once
}

}  // namespace

int collateCompare(std::string_view a, std::string_view b)
{
    const English &e = english();
    if (isAscii(a) && isAscii(b))
        return asciiCompare(e, a, b);
    if (!e.collator)
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(e.collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()),
                                                &status);
    if (U_FAILURE(status))
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

int collateCompareAscii(std::string_view a, std::string_view b) { return asciiCompare(english(), a, b); }

bool isAsciiText(std::string_view s) { return isAscii(s); }

void appendSortKey(std::string_view text, std::string &out)
{
    const English &e = english();
    if (!e.collator) {
        out.append(text);
        return;
    }
    const AsciiKeys &tables = asciiKeys();
    if (tables.usable && tables.append(text, out))
        return;
    appendIcuKey(e.collator, text, out);
}

bool likeMatch(std::string_view text, std::string_view pattern) { return LikePattern(pattern).matches(text); }

void registerCollation(sqlite3 *db)
{
    int rc = sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, nullptr, collateCallback,
                                         collateCallbackDestroy);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, kLikeFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                        nullptr, likeCallback, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw TvError(rc, QString::fromUtf8(sqlite3_errmsg(db)));
}

}  // namespace tv
