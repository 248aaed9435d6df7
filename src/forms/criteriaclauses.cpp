#include "criteriaclauses.h"

#include "catalogue/fieldtypes.h"
#include "catalogue/recordset.h"
#include "fieldchecks.h"
#include "platform/tverror.h"

#include <cmath>

namespace tv::criteria {

namespace {

// A quoted value of a criteria text: each single quote inside is written twice.
QString quoted(const QString &v)
{
    QString q = v;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A typed number written in the engine's form; a text that is no number is refused, so a
// value never reaches the criteria as anything but a number.
QString number(const QString &v)
{
    const auto d = readNumber(v);
    if (!d)
        throw TvError(3464, QStringLiteral("Data type mismatch in criteria expression."));
    if (*d == std::floor(*d) && std::fabs(*d) < 1e15)
        return QString::number(qlonglong(*d));
    return QString::number(*d, 'g', 17);
}

// A typed date in the engine's form where it can be read, else as typed; always quoted.
QString date(const QString &v)
{
    if (const auto dt = readDateTime(v))
        return quoted(dt->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    return quoted(v);
}

// The engine types a criteria text compares as numbers.
bool isNumber(int type) { return type >= FieldType::Integer && type <= FieldType::Double; }

}  // namespace

int fieldType(const Recordset *records, const QString &field)
{
    if (!records || field.isEmpty())
        return -1;
    const int i = records->fieldIndex(field);
    return i >= 0 ? records->fieldDef(i).type : -1;
}

QString equalsCondition(const QString &field, const QVariant &value)
{
    if (value.isNull())
        return QLatin1Char('[') + field + QStringLiteral("] Is Null");
    return QLatin1Char('[') + field + QStringLiteral("] = ") + quoted(value.toString());
}

QString clause(const QString &field, const QString &op, const QString &value)
{
    return QLatin1Char('[') + field + QLatin1Char(']') + op + value + QStringLiteral(" And ");
}

QString textClause(int type, const QString &field, const QString &v)
{
    if (isNumber(type))
        return clause(field, QStringLiteral(" = "), number(v));
    if (type == FieldType::Date)
        return clause(field, QStringLiteral("= "), date(v));
    if (type >= FieldType::Text) {
        QString pattern = v;
        pattern.replace(QLatin1Char('\''), QLatin1String("''"));
        return clause(field, QStringLiteral(" like '"), pattern + QStringLiteral("*'"));
    }
    return QString();
}

QString lookupClause(int type, const QString &field, const QString &bound)
{
    if (isNumber(type))
        return clause(field, QStringLiteral(" = "), number(bound));
    if (type == FieldType::Date)
        return clause(field, QStringLiteral(" = "), date(bound));
    if (type == FieldType::Text)
        return clause(field, QStringLiteral(" = "), quoted(bound));
    return clause(field, QStringLiteral(" like "), quoted(bound));
}

QString lookupCondition(int type, const QString &listField, const QString &text)
{
    if (isNumber(type))
        return QLatin1Char('[') + listField + QStringLiteral("]= ") + number(text);
    if (type == FieldType::Text || type == FieldType::Memo)
        return QLatin1Char('[') + listField + QStringLiteral("]=") + quoted(text);
    if (type == FieldType::Date)
        return QLatin1Char('[') + listField + QStringLiteral("] = ") + date(text);
    return QString();
}

}  // namespace tv::criteria
