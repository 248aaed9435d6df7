#include "clicommand.h"

#include <algorithm>
#include <cstdio>

namespace tv::cli {

namespace {

QList<Command> &registry()
{
    static QList<Command> list;
    return list;
}

void write(std::FILE *stream, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

}  // namespace

Registration::Registration(const Command &c) : command(c)
{
    registry().append(c);
}

QList<Command> commands()
{
    QList<Command> list = registry();
    std::sort(list.begin(), list.end(),
              [](const Command &a, const Command &b) { return qstrcmp(a.name, b.name) < 0; });
    return list;
}

void out(const QString &text) { write(stdout, text); }

void err(const QString &text) { write(stderr, text); }

int usageError(const Command &command, const QString &message)
{
    err(QStringLiteral("tunevault-cli: %1\nusage: tunevault-cli %2\n").arg(message, QString::fromUtf8(command.usage)));
    return ExitUsage;
}

QString jsonString(const QString &text)
{
    QString s;
    s.reserve(text.size() + 2);
    s += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': s += QLatin1String("\\\""); break;
        case '\\': s += QLatin1String("\\\\"); break;
        case '\b': s += QLatin1String("\\b"); break;
        case '\f': s += QLatin1String("\\f"); break;
        case '\n': s += QLatin1String("\\n"); break;
        case '\r': s += QLatin1String("\\r"); break;
        case '\t': s += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c.isSurrogate())
                s += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                s += c;
        }
    }
    s += QLatin1Char('"');
    return s;
}

}  // namespace tv::cli
