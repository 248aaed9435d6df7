/*
 * Gives the program one place to ask the user something, and prepares file filters for the
 * dialogs. prompts() hands out the installed object, else the default one; both are plain pointers
 * that are never deleted here, so whoever sets them keeps them alive. GuardedPrompts runs a check
 * before each question and passes the question to its inner prompts only when the check agrees.
 */
#include "prompts.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace tv {

namespace {

Prompts *g_installed = nullptr;
Prompts *g_default = nullptr;

}  // namespace

Prompts &prompts()
{
    if (g_installed)
        return *g_installed;
    if (!g_default) {
        // A program without windows that asks the user something has no way to show it.
        std::fputs("tuneVAULT32: no prompts are installed to show a question\n", stderr);
        // The function returns a reference, so with neither pointer set there is nothing it could
        // return.
        std::abort();
    }
    return *g_default;
}

void setPrompts(Prompts *p) { g_installed = p; }

void setDefaultPrompts(Prompts *p) { g_default = p; }

Prompts *installedPrompts() { return g_installed; }

QString anyCasePattern(const QString &pattern)
{
    // As a Qt wildcard "*.*" would demand a dot and hide names without one.
    if (pattern == QLatin1String("*.*"))
        return QStringLiteral("*");
    QString out;
    bool inClass = false;
    for (const QChar c : pattern) {
        if (inClass) {
            // Inside brackets characters are copied as they stand until "]", since a class within
            // a class would break the pattern.
            inClass = c != QLatin1Char(']');
        } else if (c == QLatin1Char('[')) {
            inClass = true;
        } else if (c.toLower() != c.toUpper()) {
            // Only characters with two cases become a class: "*.mp3" turns into "*.[mM][pP]3".
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
            continue;
        }
        out += c;
    }
    return out;
}

QString qtFilterFromPipeFilter(const QString &pipeFilter)
{
    if (pipeFilter.isEmpty())
        return {};
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts come in pairs of text and patterns: "Songs|*.mid;*.kar" gives "Songs (*.[mM][iI][dD]
    // *.[kK][aA][rR])". A last text without patterns gets "*".
    for (int i = 0; i < parts.size(); i += 2) {
        QString shown = parts.at(i).trimmed();
        QString patterns = i + 1 < parts.size() ? parts.at(i + 1).trimmed() : QString();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns = patterns.simplified();
        if (shown.isEmpty() && patterns.isEmpty())
            continue;
        if (shown.isEmpty())
            shown = patterns;
        // The dialogs read the patterns from the last bracket and, with the filter details
        // hidden, show what stands before it: the text as given, whatever its own bracket says.
        QStringList matched;
        for (const QString &p : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            matched.append(anyCasePattern(p));
        if (matched.isEmpty())
            matched.append(QStringLiteral("*"));
        out.append(shown + QStringLiteral(" (") + matched.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return out.join(QLatin1String(";;"));
}

// The answer that stands in for the user's when a question is not shown: the one that agrees to
// least.
Answer leastAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OK: return Answer::OK;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    default: return Answer::Cancel;
    }
}

Answer GuardedPrompts::message(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    // inner() is called only after the check has passed; a refused message still needs an Answer,
    // while the other questions return no value.
    if (!m_before())
        return leastAnswer(buttons);
    return inner().message(text, buttons, icon, title);
}

std::optional<QString> GuardedPrompts::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    if (!m_before())
        return std::nullopt;
    return inner().input(prompt, title, defaultText);
}

std::optional<QString> GuardedPrompts::openFile(const FileDialogRequest &request)
{
    if (!m_before())
        return std::nullopt;
    return inner().openFile(request);
}

std::optional<QString> GuardedPrompts::folder(const QString &title, const QString &startFolder)
{
    if (!m_before())
        return std::nullopt;
    return inner().folder(title, startFolder);
}

}  // namespace tv
