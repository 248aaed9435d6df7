/*
 * Words the failure boxes and shows them through the Prompts passed in; showDriveOrPlainError
 * chooses the box from the error's number.
 */
#include "errorbox.h"

#include "settings.h"

#include "platform/tverror.h"

#include <exception>

namespace tv {

QString errorBoxPrompt(const QString &message, const QString &description)
{
    const QString lineBreak = QStringLiteral("\n\r");
    return message + lineBreak + lineBreak + description;
}

QString errorLocation(const QString &module, const QString &procedure)
{
    // The blank after the opening bracket matters: failureText looks for the last "( " in a reason
    // to cut this location off again.
    return QStringLiteral("( ") + module + QStringLiteral(".(Allgemein)_") + procedure + QLatin1Char(')');
}

void showPlainError(const TvError &e, const QString &location, Prompts &to)
{
    to.message(e.description() + location, Buttons::OK, Icon::None, kAppName);
}

void showDriveNotReady(Prompts &to)
{
    to.message(QStringLiteral("Drive not ready"), Buttons::OK, Icon::Critical, kAppName);
}

void showDriveOrPlainError(const TvError &e, const QString &location, Prompts &to)
{
    if (isDriveError(e.number()))
        showDriveNotReady(to);
    else
        showPlainError(e, location, to);
}

}  // namespace tv
