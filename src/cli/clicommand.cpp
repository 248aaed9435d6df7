#include "clicommand.h"

#include "catalogue/database.h"
#include "catalogue/privateindex.h"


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

std::shared_ptr<Database> openCatalogue(const QString &path, bool readOnly)
{
    std::shared_ptr<Database> db = Database::open(path, readOnly);
    if (db->exclusiveUse())
        err(QStringLiteral("tunevault-cli: %1\n").arg(printable(PrivateIndexNotice(path))));
    return db;
}

int usageError(const Command &command, const QString &message)
{
    err(QStringLiteral("tunevault-cli: %1\nusage: tunevault-cli %2\n").arg(message, QString::fromUtf8(command.usage)));
    return ExitUsage;
}

namespace {

// Every control character (C0, DEL, C1) and every surrogate that is not half of a pair as an
// escape.
void escapeInto(QString &s, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            s += c;
            s += text.at(++i);
            continue;
        }
        if (!(u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSurrogate())) {
            s += c;
            continue;
        }
        switch (u) {
        case '\b': s += QLatin1String("\\b"); break;
        case '\f': s += QLatin1String("\\f"); break;
        case '\n': s += QLatin1String("\\n"); break;
        case '\r': s += QLatin1String("\\r"); break;
        case '\t': s += QLatin1String("\\t"); break;
        default: s += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        }
    }
}

QList<QByteArray> &nativeArguments()
{
    static QList<QByteArray> list;
    return list;
}

}  // namespace

void setNativeArguments(int argc, char **argv)
{
    nativeArguments().clear();
    for (int i = 0; i < argc; ++i)
        nativeArguments().append(QByteArray(argv[i]));
}

QList<QByteArray> nativeCommandArguments()
{
    return nativeArguments().mid(2);
}

QString printable(const QString &text)
{
    QString s;
    s.reserve(text.size());
    escapeInto(s, text);
    return s;
}


}  // namespace tv::cli
