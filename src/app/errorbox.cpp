#include "errorbox.h"

#include "settings.h"

#include "platform/tverror.h"

#include <exception>

namespace tv {

QString ErrorBoxPrompt(const QString &message, const QString &description)
{
    const QString lineBreak = QStringLiteral("\n\r");
    return message + lineBreak + lineBreak + description;
}

QString ErrorLocation(const QString &module, const QString &procedure)
{
    return QStringLiteral("( ") + module + QStringLiteral(".(Allgemein)_") + procedure + QLatin1Char(')');
}

void ShowPlainError(const TvError &e, const QString &location, Prompts &to)
{
    to.message(e.description() + location, Buttons::OK, Icon::None, kAppName);
}

void ShowDriveNotReady(Prompts &to)
{
    to.message(QStringLiteral("Drive not ready"), Buttons::OK, Icon::Critical, kAppName);
}

void ShowDriveOrPlainError(const TvError &e, const QString &location, Prompts &to)
{
    if (isDriveError(e.number()))
        ShowDriveNotReady(to);
    else
        ShowPlainError(e, location, to);
}

}  // namespace tv
