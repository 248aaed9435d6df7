/*
 * Translates filter, sort and DELETE text written with [bracketed] names, #dates# and quoted texts
 * into SQL pieces whose literals are bound values. The Lexer cuts the text into tokens closed by
 * an End token, and the Parser walks them by recursive descent, looking field names up in a
 * SourceInfo. SQL text and binds grow side by side, so the n-th "?" must belong to the n-th bind.
 * A literal is converted to the type of the field it is compared with, and text comparisons get
 * the catalogue's collation. Text that can't be read ends in a TvError quoting the whole
 * expression. readDateText serves date literals and texts compared with date fields.
 */
#include "criteria.h"

#include "collation.h"
#include "storeddate.h"

#include <QDateTime>
#include <QLocale>
#include <optional>

namespace tv {

namespace {

// A name in brackets or after a table name is a Field; a bare word is an Ident, which the parser
// may still take as a keyword or as a field.
enum class Tok { End, Field, Ident, Number, Text, Date, Op, LParen, RParen, Comma, Semicolon, Star };

// The text comes without its delimiters: [Title] gives Title and #1/31/2024# gives 1/31/2024. End
// and the punctuation kinds leave it empty, which parseCriteria allows for in its message.
struct Token {
    Tok kind = Tok::End;
    QString text;       // field name, identifier, literal text, operator
    QString qualifier;  // table named before "!" or "." of a field
    int pos = 0;
};

// Being noreturn, it lets callers end a branch here without returning a value.
[[noreturn]] void syntaxError(const QString &criteria, const QString &what)
{
    throw TvError(err::kSyntaxError, QStringLiteral("Syntax error (%1) in query expression '%2'.").arg(what, criteria));
}

// Letters are Unicode letters, so an accented name needs no brackets. A name with a blank or a
// hyphen does, since either would end the identifier.
bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Each reading helper starts at m_i and leaves it just after what it has read; run relies on that
// to make progress.
class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // The list is never empty, because the End token is appended even for blank text. Parser::peek
    // and take depend on that last token.
    QList<Token> run()
    {
        QList<Token> out;
        for (;;) {
            skipBlanks();
            Token t;
            t.pos = int(m_i);
            if (m_i >= m_s.size()) {
                out.append(t);
                return out;
            }
            const QChar c = m_s[m_i];
            if (c == QLatin1Char('[')) {
                t.kind = Tok::Field;
                t.text = bracketName();
                qualifiedTail(t);
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                t.kind = Tok::Text;
                t.text = quoted(c);
            } else if (c == QLatin1Char('#')) {
                t.kind = Tok::Date;
                // There is no escape inside a date, so the next # closes it. Whether the text is a
                // date is decided later, in Parser::value.
                const qsizetype end = m_s.indexOf(QLatin1Char('#'), m_i + 1);
                if (end < 0)
                    syntaxError(m_s, QStringLiteral("missing #"));
                t.text = m_s.mid(m_i + 1, end - m_i - 1);
                m_i = end + 1;
            } else if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
                // A leading point counts only with a digit behind it, as in .5. A sign is not part
                // of the number: -5 becomes an Op and a Number, joined again in Parser::value.
                t.kind = Tok::Number;
                t.text = number();
            } else if (isIdentStart(c)) {
                t.text = ident();
                // A "!" or "." directly after the word makes that word the qualifier, so
                // Tracks!Title and Tracks.[Title] both become one Field token with the qualifier
                // Tracks.
                if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('!') || m_s[m_i] == QLatin1Char('.'))) {
                    // table!field or table.field
                    ++m_i;
                    t.kind = Tok::Field;
                    t.qualifier = t.text;
                    if (m_i < m_s.size() && m_s[m_i] == QLatin1Char('['))
                        t.text = bracketName();
                    else if (m_i < m_s.size() && isIdentStart(m_s[m_i]))
                        t.text = ident();
                    else
                        syntaxError(m_s, QStringLiteral("missing field name after %1").arg(t.qualifier));
                } else {
                    t.kind = Tok::Ident;
                }
            } else if (c == QLatin1Char('(')) {
                t.kind = Tok::LParen;
                ++m_i;
            } else if (c == QLatin1Char(')')) {
                t.kind = Tok::RParen;
                ++m_i;
            } else if (c == QLatin1Char(',')) {
                t.kind = Tok::Comma;
                ++m_i;
            } else if (c == QLatin1Char(';')) {
                t.kind = Tok::Semicolon;
                ++m_i;
            } else if (c == QLatin1Char('*')) {
                t.kind = Tok::Star;
                ++m_i;
            } else if (QStringLiteral("=<>!-+").contains(c)) {
                t.kind = Tok::Op;
                t.text = c;
                ++m_i;
                if (m_i < m_s.size()) {
                    // Two characters are tried before one is settled for, so that <= is not read
                    // as < followed by =. In x=-5 the pair "=-" is no operator and the minus stays
                    // a token of its own.
                    const QString two = t.text + m_s[m_i];
                    if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=")
                        || two == QLatin1String("!=")) {
                        // Both spellings of "not equal" leave here as <>, so the parser meets just
                        // one.
                        t.text = two == QLatin1String("!=") ? QStringLiteral("<>") : two;
                        ++m_i;
                    }
                }
                // A "!" that joins names has been consumed with the name before it; one arriving
                // here alone joins nothing.
                if (t.text == QLatin1String("!"))
                    syntaxError(m_s, QStringLiteral("unexpected !"));
            } else {
                syntaxError(m_s, QStringLiteral("unexpected %1").arg(c));
            }
            out.append(t);
        }
    }

private:
    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }
    QString bracketName()
    {
        const qsizetype end = m_s.indexOf(QLatin1Char(']'), m_i + 1);
        if (end < 0)
            syntaxError(m_s, QStringLiteral("missing ]"));
        const QString name = m_s.mid(m_i + 1, end - m_i - 1);
        m_i = end + 1;
        if (name.trimmed().isEmpty())
            syntaxError(m_s, QStringLiteral("empty field name"));
        // The name is returned with its blanks as written; fieldIndex trims it before looking it
        // up.
        return name;
    }
    void qualifiedTail(Token &t)
    {
        // [table]![field]
        if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('!') || m_s[m_i] == QLatin1Char('.')) && m_i + 1 < m_s.size()
            && m_s[m_i + 1] == QLatin1Char('[')) {
            ++m_i;
            t.qualifier = t.text;
            t.text = bracketName();
        }
    }
    // A doubled delimiter stands for one: 'O''Hara' gives O'Hara. The other kind of quote is an
    // ordinary character, so "O'Hara" gives the same text.
    QString quoted(QChar q)
    {
        QString out;
        ++m_i;
        for (;;) {
            if (m_i >= m_s.size())
                syntaxError(m_s, QStringLiteral("missing closing quote"));
            if (m_s[m_i] == q) {
                if (m_i + 1 < m_s.size() && m_s[m_i + 1] == q) {
                    out += q;
                    m_i += 2;
                    continue;
                }
                ++m_i;
                return out;
            }
            out += m_s[m_i++];
        }
    }
    QString number()
    {
        const qsizetype start = m_i;
        while (m_i < m_s.size() && m_s[m_i].isDigit())
            ++m_i;
        if (m_i < m_s.size() && m_s[m_i] == QLatin1Char('.')) {
            ++m_i;
            while (m_i < m_s.size() && m_s[m_i].isDigit())
                ++m_i;
        }
        if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('e') || m_s[m_i] == QLatin1Char('E'))) {
            qsizetype j = m_i + 1;
            if (j < m_s.size() && (m_s[j] == QLatin1Char('+') || m_s[j] == QLatin1Char('-')))
                ++j;
            // The exponent is taken only if a digit follows the e and its optional sign. In 1e the
            // e is left standing, and the check below then refuses it as a bad number; 1e-3 is
            // read whole.
            if (j < m_s.size() && m_s[j].isDigit()) {
                m_i = j;
                while (m_i < m_s.size() && m_s[m_i].isDigit())
                    ++m_i;
            }
        }
        // Refuses 12abc instead of splitting it into a number and a name.
        if (m_i < m_s.size() && isIdentChar(m_s[m_i]))
            syntaxError(m_s, QStringLiteral("bad number"));
        return m_s.mid(start, m_i - start);
    }
    QString ident()
    {
        const qsizetype start = m_i;
        while (m_i < m_s.size() && isIdentChar(m_s[m_i]))
            ++m_i;
        return m_s.mid(start, m_i - start);
    }

    // A reference, not a copy: the text must outlive the lexer. The tokens hold strings of their
    // own and may outlive both.
    const QString &m_s;
    qsizetype m_i = 0;
};

bool isTextType(int type) { return type == FieldType::Text || type == FieldType::Memo; }

// A value of an expression: SQL text plus binds, and the field type it carries (0: none).
struct Operand {
    // Filled for a field or Null. A literal leaves it empty, because its SQL is the "?" that
    // emitOperand writes once the other side's type is known.
    QString sql;
    QVariantList binds;
    int fieldType = 0;                // when the operand is a field
    std::optional<QVariant> literal;  // when the operand is a literal (raw, before conversion)
    // Set for the word Null, whose SQL is written out instead of bound; test also leaves the
    // collation off such a comparison.
    bool isNull = false;
};

// One method per level of precedence, loosest first: orExpr calls andExpr, which calls notExpr,
// which calls test for a single condition. Every level appends to the same bind list, from left to
// right.
class Parser {
public:
    Parser(const QString &text, QList<Token> tokens, const SourceInfo *src)
        : m_text(text), m_t(std::move(tokens)), m_src(src)
    {}

    // parseDelete starts without a source, since the table is known only after FROM. The source
    // must be set before a field name is looked up, because fieldIndex uses m_src unchecked.
    void setSource(const SourceInfo *src) { m_src = src; }
    // Looking past the end yields the End token again, so lookahead needs no bounds check by the
    // caller.
    const Token &peek(int ahead = 0) const { return m_t[qMin<qsizetype>(m_i + ahead, m_t.size() - 1)]; }
    // Never moves past End: taking it repeatedly returns it each time, so a loop that expects more
    // input meets an error instead of running out of the list.
    Token take()
    {
        Token t = peek();
        if (m_i < m_t.size() - 1)
            ++m_i;
        return t;
    }
    bool atEnd() const { return peek().kind == Tok::End; }
    bool keyword(const char *kw, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        // Only a bare word can be a keyword. A field that shares its name with one is reached
        // through brackets, as in [Like].
        return t.kind == Tok::Ident && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    // Consumes the word only on a match, so a caller can try one keyword after another from the
    // same position.
    bool acceptKeyword(const char *kw)
    {
        if (!keyword(kw))
            return false;
        take();
        return true;
    }
    void expectKeyword(const char *kw)
    {
        if (!acceptKeyword(kw))
            fail(QStringLiteral("missing %1").arg(QLatin1String(kw)));
    }
    [[noreturn]] void fail(const QString &what) const { syntaxError(m_text, what); }

    // Blank text gives an empty fragment. Otherwise it stops at the first token that can't
    // continue the condition; the caller must check what is left, since parseDelete allows a
    // semicolon there and parseCriteria does not.
    SqlFragment criteria()
    {
        SqlFragment f;
        if (atEnd())
            return f;
        f.sql = orExpr(f.binds);
        return f;
    }

    // Index of a field of the source, checking the qualifier; fails for an unknown one.
    int fieldIndex(const Token &t) const
    {
        // The qualifier may be the source's own name or that of its base table, in any letter
        // case.
        if (!t.qualifier.isEmpty() && t.qualifier.compare(m_src->name, Qt::CaseInsensitive) != 0
            && t.qualifier.compare(m_src->baseTable, Qt::CaseInsensitive) != 0)
            throw TvError(err::kSyntaxError,
                          QStringLiteral("Unknown table '%1' in query expression '%2'.").arg(t.qualifier, m_text));
        const QString name = t.text.trimmed();
        // The index returned is used for both fields and baseColumns, so the two lists must run in
        // parallel.
        for (int i = 0; i < m_src->fields.size(); ++i)
            if (m_src->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        throw TvError(err::kSyntaxError,
                      QStringLiteral("Unknown field '%1' in query expression '%2'.").arg(name, m_text));
    }

    // Reads "Title Desc, [Year]" as Title descending, then Year ascending. Asc is accepted but
    // changes nothing, and a trailing comma fails because a field name must follow it.
    QList<SortKey> sortList()
    {
        QList<SortKey> keys;
        if (atEnd())
            return keys;
        for (;;) {
            const Token t = take();
            if (t.kind != Tok::Field && t.kind != Tok::Ident)
                fail(QStringLiteral("field name expected"));
            SortKey k;
            k.field = fieldIndex(t);
            if (acceptKeyword("Desc"))
                k.descending = true;
            else
                acceptKeyword("Asc");
            keys.append(k);
            if (peek().kind == Tok::Comma) {
                take();
                continue;
            }
            if (!atEnd())
                fail(QStringLiteral("unexpected '%1'").arg(peek().text));
            return keys;
        }
    }

private:
    QString orExpr(QVariantList &binds)
    {
        // And binds tighter than Or: without name quoting, a = 1 Or b = 2 And c = 3 becomes ((a =
        // ?) OR ((b = ?) AND (c = ?))). The added parentheses keep this grouping whatever the
        // result is put into.
        QString sql = andExpr(binds);
        while (acceptKeyword("Or"))
            sql = QStringLiteral("(%1 OR %2)").arg(sql, andExpr(binds));
        return sql;
    }
    QString andExpr(QVariantList &binds)
    {
        QString sql = notExpr(binds);
        while (acceptKeyword("And"))
            sql = QStringLiteral("(%1 AND %2)").arg(sql, notExpr(binds));
        return sql;
    }
    QString notExpr(QVariantList &binds)
    {
        // Not applies to the whole condition after it, so Not a = 1 becomes (NOT (a = ?)). The
        // recursion allows it to be repeated.
        if (acceptKeyword("Not"))
            return QStringLiteral("(NOT %1)").arg(notExpr(binds));
        // Parentheses group conditions, not values; value refuses a "(" where it expects an
        // operand.
        if (peek().kind == Tok::LParen) {
            take();
            QString inner = orExpr(binds);
            if (take().kind != Tok::RParen)
                fail(QStringLiteral("missing )"));
            return QStringLiteral("(%1)").arg(inner);
        }
        return test(binds);
    }

    Operand value()
    {
        Operand o;
        Token t = take();
        switch (t.kind) {
        case Tok::Field:
        case Tok::Ident: {
            // Bare true, yes, false, no and null are constants, so a field with such a name needs
            // brackets. The operator words are refused here to get a clearer message than an
            // unknown field.
            if (t.kind == Tok::Ident && t.qualifier.isEmpty()) {
                const QString w = t.text.toLower();
                if (w == QLatin1String("true") || w == QLatin1String("yes")) {
                    o.literal = QVariant(true);
                    return o;
                }
                if (w == QLatin1String("false") || w == QLatin1String("no")) {
                    o.literal = QVariant(false);
                    return o;
                }
                if (w == QLatin1String("null")) {
                    o.isNull = true;
                    o.sql = QStringLiteral("NULL");
                    return o;
                }
                if (w == QLatin1String("and") || w == QLatin1String("or") || w == QLatin1String("not")
                    || w == QLatin1String("like") || w == QLatin1String("is"))
                    fail(QStringLiteral("value expected before %1").arg(t.text));
            }
            const int i = fieldIndex(t);
            o.fieldType = m_src->fields[i].type;
            o.sql = quoteName(m_src->baseColumns[i]);
            // A date is compared in one form, whichever form the row was written in.
            if (o.fieldType == FieldType::Date)
                o.sql = dateSql(o.sql);
            return o;
        }
        case Tok::Number: {
            bool ok = false;
            // 12 stays an integer; 1.5, 1e3 and whole numbers too large for 64 bits become
            // doubles.
            const qlonglong n = t.text.toLongLong(&ok);
            o.literal = ok ? QVariant(n) : QVariant(t.text.toDouble());
            return o;
        }
        case Tok::Op:
            // A sign is accepted only directly before a number, so the recursive call returns a
            // literal and n.literal is set.
            if ((t.text == QLatin1String("-") || t.text == QLatin1String("+")) && peek().kind == Tok::Number) {
                Operand n = value();
                if (t.text == QLatin1String("-")) {
                    const QVariant v = *n.literal;
                    // The number was read without a sign, so an integer here is at most
                    // 9223372036854775807 and its negation fits.
                    n.literal = v.typeId() == QMetaType::LongLong ? QVariant(-v.toLongLong()) : QVariant(-v.toDouble());
                }
                return n;
            }
            fail(QStringLiteral("value expected at '%1'").arg(t.text));
        case Tok::Text: o.literal = QVariant(t.text); return o;
        case Tok::Date: {
            // Month first, independent of the locale: #3/4/2024# is 4 March. Only a text that fits
            // neither form goes to readDateText, which tries the locale's formats.
            QDateTime dt = QLocale::c().toDateTime(t.text.trimmed(), QStringLiteral("M/d/yyyy H:mm:ss"));
            if (!dt.isValid())
                dt = QLocale::c().toDateTime(t.text.trimmed(), QStringLiteral("M/d/yyyy"));
            if (!dt.isValid())
                dt = readDateText(t.text);
            if (!dt.isValid())
                fail(QStringLiteral("bad date #%1#").arg(t.text));
            o.literal = QVariant(dt);
            return o;
        }
        default:
            fail(t.kind == Tok::End ? QStringLiteral("value expected at the end") : QStringLiteral("value expected"));
        }
    }

    // The literal converted for comparison with a field of the given type.
    QVariant convert(const QVariant &lit, int fieldType) const
    {
        // Declared to return a QVariant although it always throws, so the cases can write "return
        // mismatch()".
        auto mismatch = [&]() -> QVariant {
            throw TvError(catalogue_err::kTypeMismatch,
                          QStringLiteral("Data type mismatch in criteria expression '%1'.").arg(m_text));
        };
        const bool isText = lit.typeId() == QMetaType::QString;
        switch (fieldType) {
        // Every accepted literal is reduced to 1 or 0. For a Boolean field, -1, 5, 'yes' and True
        // all bind 1, so any non-zero number means true.
        case FieldType::Boolean: {
            if (lit.typeId() == QMetaType::Bool)
                return QVariant(qlonglong(lit.toBool() ? 1 : 0));
            if (isText) {
                const QString s = lit.toString().trimmed().toLower();
                if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("on"))
                    return QVariant(qlonglong(1));
                if (s == QLatin1String("false") || s == QLatin1String("no") || s == QLatin1String("off"))
                    return QVariant(qlonglong(0));
                bool ok = false;
                const double d = s.toDouble(&ok);
                if (!ok)
                    return mismatch();
                return QVariant(qlonglong(d != 0 ? 1 : 0));
            }
            if (lit.typeId() == QMetaType::QDateTime)
                return mismatch();
            return QVariant(qlonglong(lit.toDouble() != 0 ? 1 : 0));
        }
        case FieldType::Byte:
        case FieldType::Integer:
        case FieldType::Long:
        case FieldType::Currency:
        case FieldType::Single:
        case FieldType::Double: {
            // Against a number field True is -1, unlike the 1 used for a Boolean field.
            if (lit.typeId() == QMetaType::Bool)
                return QVariant(qlonglong(lit.toBool() ? -1 : 0));
            if (lit.typeId() == QMetaType::QDateTime)
                return mismatch();
            if (isText) {
                const QString s = lit.toString().trimmed();
                bool ok = false;
                const qlonglong n = s.toLongLong(&ok);
                if (ok)
                    return QVariant(n);
                // The C locale goes first, so '1.5' has one meaning everywhere; the default locale
                // is asked only about a text the C locale rejects.
                double d = QLocale::c().toDouble(s, &ok);
                if (!ok)
                    d = QLocale().toDouble(s, &ok);
                if (!ok)
                    return mismatch();
                return QVariant(d);
            }
            return lit;
        }
        // Dates are bound as the text dateText gives, to match the form dateSql puts the field in.
        // A number or a truth value is a type mismatch.
        case FieldType::Date: {
            if (lit.typeId() == QMetaType::QDateTime)
                return QVariant(dateText(lit.toDateTime()));
            if (isText) {
                const QDateTime dt = readDateText(lit.toString());
                if (!dt.isValid())
                    return mismatch();
                return QVariant(dateText(dt));
            }
            return mismatch();
        }
        default:  // text and memo
            if (lit.typeId() == QMetaType::Bool)
                return QVariant(lit.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            if (lit.typeId() == QMetaType::QDateTime)
                return QVariant(lit.toDateTime().toString(Qt::ISODate));
            // Fifteen significant digits without trailing zeros: 2.50 is compared as the text 2.5.
            if (lit.typeId() == QMetaType::Double)
                return QVariant(QString::number(lit.toDouble(), 'g', 15));
            return QVariant(lit.toString());
        }
    }

    // SQL of an operand as compared with the other side (binds appended in order).
    QString emitOperand(const Operand &o, const Operand &other, QVariantList &binds, bool forLike = false) const
    {
        // A field or Null needs no bind. A literal appends one as a side effect, so calls must
        // follow the order in which the operands stand in the SQL.
        if (!o.literal)
            return o.sql;
        QVariant v = *o.literal;
        // Like works on texts, so its literals become text even beside a number field: Like 19
        // binds '19'. Elsewhere the other side's field type decides, and without a field only
        // dates and truth values change form.
        if (forLike)
            v = convert(v, FieldType::Text);
        else if (other.fieldType)
            v = convert(v, other.fieldType);
        else if (v.typeId() == QMetaType::QDateTime)
            v = QVariant(dateText(v.toDateTime()));
        else if (v.typeId() == QMetaType::Bool)
            v = QVariant(qlonglong(v.toBool() ? 1 : 0));
        binds.append(v);
        return QStringLiteral("?");
    }

    static bool textCompare(const Operand &a, const Operand &b)
    {
        // A text field on either side is enough. With no field at all, the literal passed first
        // decides.
        return isTextType(a.fieldType) || isTextType(b.fieldType)
               || (!a.fieldType && !b.fieldType && a.literal && a.literal->typeId() == QMetaType::QString);
    }

    QString test(QVariantList &binds)
    {
        const Operand left = value();
        const Token &t = peek();
        // A plus or minus after a value is not a comparison, as there is no arithmetic here. It
        // stays unread, and the caller reports it as unexpected.
        if (t.kind == Tok::Op && t.text != QLatin1String("-") && t.text != QLatin1String("+")) {
            const QString op = take().text;
            const Operand right = value();
            const QString ls = emitOperand(left, right, binds);
            const QString rs = emitOperand(right, left, binds);
            // All parts go into one arg call, so a "%1" inside a field name is not taken for a
            // placeholder. A comparison with Null is passed on as it stands and is never true in
            // SQL; Is Null is the test for that.
            QString sql = QStringLiteral("%1 %2 %3").arg(ls, op, rs);
            if (textCompare(left, right) && !left.isNull && !right.isNull)
                sql += QStringLiteral(" COLLATE ") + QLatin1String(kCollationName);
            return QStringLiteral("(%1)").arg(sql);
        }
        bool negate = false;
        // Not is taken only when one of these three words follows, which needs one token of
        // lookahead.
        if (keyword("Not") && (keyword("Like", 1) || keyword("Between", 1) || keyword("In", 1))) {
            take();
            negate = true;
        }
        const QString notText = negate ? QStringLiteral("NOT ") : QString();
        if (acceptKeyword("Like")) {
            const Operand right = value();
            // The function takes the value first and the pattern second: Title Not Like 'A*'
            // becomes (NOT tv_like(Title, ?)), name quoting aside.
            const QString ls = emitOperand(left, right, binds, true);
            const QString rs = emitOperand(right, left, binds, true);
            return QStringLiteral("(%1%2(%3, %4))").arg(notText, QLatin1String(kLikeFunction), ls, rs);
        }
        if (acceptKeyword("Between")) {
            const Operand lo = value();
            // This And belongs to Between and is consumed here, before andExpr can see it. In a
            // Between 1 And 5 And b = 2 only the second And joins two conditions.
            expectKeyword("And");
            const Operand hi = value();
            const QString ls = emitOperand(left, lo, binds);
            const QString los = emitOperand(lo, left, binds);
            const QString his = emitOperand(hi, left, binds);
            QString sql = QStringLiteral("%1 %2BETWEEN %3 AND %4").arg(ls, notText, los, his);
            // The collation stands on the left operand, where it governs both bounds; written at
            // the end it would attach to the upper bound alone.
            if (textCompare(left, lo))
                sql = QStringLiteral("%1 COLLATE %2 %3BETWEEN %4 AND %5")
                          .arg(ls, QLatin1String(kCollationName), notText, los, his);
            return QStringLiteral("(%1)").arg(sql);
        }
        if (acceptKeyword("In")) {
            if (take().kind != Tok::LParen)
                fail(QStringLiteral("missing ( after In"));
            QStringList items;
            // The left side is emitted before the items because its "?", if it has one, comes
            // first in the SQL. With no counterpart yet, it is passed an empty Operand and is not
            // converted to a field type.
            const QString ls = emitOperand(left, Operand(), binds);
            Operand first;
            for (;;) {
                // An empty list fails here, as ")" is not a value. Each item is converted to the
                // left field's type: for a number field, In ('1990', 1991) binds 1990 and 1991.
                const Operand item = value();
                if (items.isEmpty())
                    first = item;
                items << emitOperand(item, left, binds);
                const Token sep = take();
                if (sep.kind == Tok::RParen)
                    break;
                if (sep.kind != Tok::Comma)
                    fail(QStringLiteral("missing ) after In list"));
            }
            QString lhs = ls;
            // SQLite takes the collation of IN from its left operand, so it goes there and not on
            // the list.
            if (textCompare(left, first))
                lhs += QStringLiteral(" COLLATE ") + QLatin1String(kCollationName);
            return QStringLiteral("(%1 %2IN (%3))").arg(lhs, notText, items.join(QStringLiteral(", ")));
        }
        if (negate)
            fail(QStringLiteral("Like, Between or In expected"));
        if (acceptKeyword("Is")) {
            const bool isNot = acceptKeyword("Not");
            expectKeyword("Null");
            const QString ls = emitOperand(left, Operand(), binds);
            return QStringLiteral("(%1 IS %2NULL)").arg(ls, isNot ? QStringLiteral("NOT ") : QString());
        }
        // A value on its own: a field or literal taken as a truth value.
        const QString ls = emitOperand(left, Operand(), binds);
        // A field alone is true when it is not zero: Flag becomes (Flag <> 0). An empty (NULL)
        // field gives NULL and so does not count as true.
        return QStringLiteral("(%1 <> 0)").arg(ls);
    }

    // Kept for the error messages, and by reference: the text must outlive the parser.
    const QString &m_text;
    QList<Token> m_t;
    qsizetype m_i = 0;
    const SourceInfo *m_src;
};

}  // namespace

// The whole text must be one condition. Anything left over, a closing semicolon included, is
// refused rather than dropped, since ignoring it would change which rows match.
SqlFragment parseCriteria(const QString &criteria, const SourceInfo &src)
{
    Parser p(criteria, Lexer(criteria).run(), &src);
    SqlFragment f = p.criteria();
    if (!p.atEnd())
        p.fail(
            QStringLiteral("unexpected '%1'").arg(p.peek().text.isEmpty() ? QStringLiteral("symbol") : p.peek().text));
    return f;
}

QList<SortKey> parseSort(const QString &sort, const SourceInfo &src)
{
    Parser p(sort, Lexer(sort).run(), &src);
    return p.sortList();
}

// Accepts DELETE [*] FROM table [WHERE condition] [;]. The table name goes to resolve as written,
// and resolve must return a source or throw, as the result is used unchecked.
DeleteStatement parseDelete(const QString &statement, const std::function<SourceInfoPtr(const QString &)> &resolve)
{
    Parser p(statement, Lexer(statement).run(), nullptr);
    if (!p.acceptKeyword("DELETE"))
        p.fail(QStringLiteral("only DELETE statements are run"));
    if (p.peek().kind == Tok::Star)
        p.take();
    p.expectKeyword("FROM");
    const Token table = p.take();
    // A bracketed table name arrives as a Field, so that kind is allowed too, but not with a
    // qualifier.
    if (table.kind != Tok::Ident && !(table.kind == Tok::Field && table.qualifier.isEmpty()))
        p.fail(QStringLiteral("table name expected"));
    DeleteStatement d;
    // The parser keeps only a plain pointer to the source; this shared pointer keeps it alive
    // while the condition is parsed.
    const SourceInfoPtr src = resolve(table.text);
    d.table = src->baseTable;
    p.setSource(src.get());
    if (p.acceptKeyword("WHERE")) {
        // criteria would return an empty fragment for a missing condition, and an empty where
        // looks the same as a statement without WHERE, which names every row.
        if (p.atEnd() || p.peek().kind == Tok::Semicolon)
            p.fail(QStringLiteral("condition expected after WHERE"));
        d.where = p.criteria();
    }
    if (p.peek().kind == Tok::Semicolon)
        p.take();
    if (!p.atEnd())
        p.fail(QStringLiteral("unexpected '%1'").arg(p.peek().text));
    return d;
}

// Tries date with time, then date alone, then time alone, and last ISO; the first match wins.
// Blank or unreadable text gives an invalid QDateTime, which callers must test for.
QDateTime readDateText(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return {};
    const QLocale loc;
    // Two-digit years are read into 1930..2029.
    auto century = [](QDateTime dt, const QString &fmt) {
        // A two-digit year is first read as 19xx, and one before 1930 moves up a century: 24 gives
        // 1924 and then 2024, while 30 stays 1930. A format with yyyy is left alone.
        if (dt.isValid() && !fmt.contains(QLatin1String("yyyy")) && fmt.contains(QLatin1String("yy"))
            && dt.date().year() < 1930)
            dt = dt.addYears(100);
        return dt;
    };
    QStringList dates;
    for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QString d = loc.dateFormat(f);
        // Where the locale writes two-digit years, a four-digit variant is tried first: M/d/yy
        // adds M/d/yyyy before itself, so both 1/31/2024 and 1/31/24 can be read.
        if (!d.contains(QLatin1String("yyyy")) && d.contains(QLatin1String("yy")))
            dates << QString(d).replace(QLatin1String("yy"), QLatin1String("yyyy"));
        dates << d;
    }
    dates << QStringLiteral("yyyy-MM-dd");
    QStringList times = {loc.timeFormat(QLocale::ShortFormat), loc.timeFormat(QLocale::LongFormat),
                         QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    for (const QString &d : std::as_const(dates))
        for (const QString &t : std::as_const(times)) {
            for (const QString &sep : {QStringLiteral(" "), QStringLiteral("T")}) {
                const QString fmt = d + sep + t;
                const QDateTime dt = century(loc.toDateTime(s, fmt), fmt);
                if (dt.isValid())
                    return dt;
            }
        }
    for (const QString &d : std::as_const(dates)) {
        // Reached only when no date with a time matched; the result is midnight of that day.
        const QDate date = loc.toDate(s, d);
        if (date.isValid())
            return century(QDateTime(date, QTime(0, 0)), d);
    }
    for (const QString &t : std::as_const(times)) {
        const QTime time = loc.toTime(s, t);
        // A time alone is placed on a fixed day: 14:30 becomes 1899-12-30 14:30.
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }
    // Last resort for ISO texts the format lists don't cover, such as a time with fractions of a
    // second.
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    if (dt.isValid())
        return dt;
    return {};
}

}  // namespace tv
