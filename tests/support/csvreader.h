#pragma once
// A small reader of RFC 4180 text for tests: fields split at commas, quoted fields may hold
// commas, doubled quotes and line breaks; records end with CRLF (a bare LF is taken too).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tv::test {

inline QList<QStringList> csvRows(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            if (c == u'\r')
                ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

}  // namespace tv::test
