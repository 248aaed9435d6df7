#include "clicommand.h"

#include <QJsonDocument>

#include <algorithm>

namespace tv::cli {

namespace {

QList<Command> &registry()
{
    static QList<Command> list;
    return list;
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

void out(const QString &text) { writeOut(text); }

void err(const QString &text) { writeErr(text); }

int usageError(const Command &command, const QString &message)
{
    err(QStringLiteral("tunevault-cli: %1\nusage: tunevault-cli %2\n").arg(message, QString::fromUtf8(command.usage)));
    return ExitUsage;
}

QString jsonLine(const QJsonObject &object)
{
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // These characters can stand only inside the strings of the text.
    QString line;
    line.reserve(json.size() + 1);
    for (const QChar c : json) {
        if (c.unicode() >= 0x7F && c.unicode() <= 0x9F)
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line + QLatin1Char('\n');
}

}  // namespace tv::cli
