#include "collation.h"

#include "platform/tverror.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <QList>
#include <algorithm>
#include <array>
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

template <typename Seq, typename Eq>
bool wildcard(const Seq &t, const Seq &p, Eq eq)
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

// Code points of UTF-8 text, each case-folded on its own; a byte that starts no valid sequence
// stands for U+FFFD, as in QString::fromUtf8.
void foldUtf8(std::string_view s, std::u32string &out)
{
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            out.push_back(char32_t(asciiLower(char(c))));
            ++i;
            continue;
        }
        const size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (need && i + need <= s.size()) {
            char32_t v = c & (0xFF >> (need + 1));
            bool ok = true;
            for (size_t k = 1; k < need && ok; ++k) {
                const auto cc = static_cast<unsigned char>(s[i + k]);
                ok = (cc & 0xC0) == 0x80;
                v = (v << 6) | (cc & 0x3F);
            }
            const bool shortest = (need == 3 && v >= 0x800) || (need == 4 && v >= 0x10000 && v <= 0x10FFFF) || need == 2;
            if (ok && shortest && !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
                len = need;
            }
        }
        out.push_back(QChar::toCaseFolded(cp));
        i += len;
    }
}

// A like pattern as every row of a query meets it: folded once, kept by SQLite with the statement.
struct FoldedPattern {
    bool ascii = true;
    std::u32string folded;
};

void deletePattern(void *p)
{
    delete static_cast<FoldedPattern *>(p);
}

void likeCallback(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL
        || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const std::string_view text(t ? t : "", size_t(sqlite3_value_bytes(argv[0])));
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const std::string_view pattern(p ? p : "", size_t(sqlite3_value_bytes(argv[1])));
    if (isAscii(pattern) && isAscii(text)) {
        sqlite3_result_int(ctx, likeMatch(text, pattern) ? 1 : 0);
        return;
    }
    // A text pattern with letters beyond ASCII: folded once per statement, not once per row.
    auto *kept = static_cast<FoldedPattern *>(sqlite3_get_auxdata(ctx, 1));
    std::unique_ptr<FoldedPattern> made;
    if (!kept) {
        made = std::make_unique<FoldedPattern>();
        made->ascii = isAscii(pattern);
        foldUtf8(pattern, made->folded);
        kept = made.get();
    }
    thread_local std::u32string folded;
    foldUtf8(text, folded);
    sqlite3_result_int(ctx, wildcard(folded, kept->folded, [](char32_t pc, char32_t tc) { return pc == tc; }) ? 1 : 0);
    if (made)
        sqlite3_set_auxdata(ctx, 1, made.release(), deletePattern);   // SQLite may drop it at once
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
    const UCollationResult r = ucol_strcollUTF8(e.collator, a.data(), int32_t(a.size()), b.data(),
                                                int32_t(b.size()), &status);
    if (U_FAILURE(status))
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

int collateCompareAscii(std::string_view a, std::string_view b) { return asciiCompare(english(), a, b); }

bool isAsciiText(std::string_view s) { return isAscii(s); }

void appendAsciiSortKey(std::string_view ascii, std::string &out)
{
    const English &e = english();
    for (unsigned char c : ascii)
        if (const unsigned char r = e.rank[c & 0x7f])
            out.push_back(char(r));
}

int collateCompare(const QString &a, const QString &b)
{
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return collateCompare(std::string_view(ua.constData(), size_t(ua.size())),
                          std::string_view(ub.constData(), size_t(ub.size())));
}

bool likeMatch(std::string_view text, std::string_view pattern)
{
    if (isAscii(text) && isAscii(pattern))
        return wildcard(text, pattern, [](char pc, char tc) { return asciiLower(pc) == asciiLower(tc); });
    return likeMatch(QString::fromUtf8(text.data(), qsizetype(text.size())),
                     QString::fromUtf8(pattern.data(), qsizetype(pattern.size())));
}

bool likeMatch(const QString &text, const QString &pattern)
{
    std::u32string t, p;
    foldUtf8(text.toStdString(), t);
    foldUtf8(pattern.toStdString(), p);
    return wildcard(t, p, [](char32_t pc, char32_t tc) { return pc == tc; });
}

void registerCollation(sqlite3 *db)
{
    int rc = sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, nullptr, collateCallback,
                                         collateCallbackDestroy);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, kLikeFunction, 2,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                        nullptr, likeCallback, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw TvError(rc, QString::fromUtf8(sqlite3_errmsg(db)));
}

}  // namespace tv
