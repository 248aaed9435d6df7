/*
 * Answers prompts from a queue instead of showing them. Each of the four prompt methods fills an
 * Ask, hands it to record() and only then looks at the queue, message() by itself and the other
 * three through textAnswer(). One queue serves both sorts of prompt, so replies have to be queued
 * in the order in which the prompts will come.
 */
#include "scriptedprompts.h"

namespace tv {

ScriptedPrompts::ScriptedPrompts(bool install) : m_installed(install)
{
    if (install)
        setPrompts(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    // Gives up the place only while this object still holds it, so prompts installed later stay in
    // force.
    if (m_installed && installedPrompts() == this)
        setPrompts(nullptr);
}

void ScriptedPrompts::answer(Answer a) { m_queue.append({Reply::Button, a, {}}); }

void ScriptedPrompts::answerText(const QString &text) { m_queue.append({Reply::Text, Answer::OK, text}); }

void ScriptedPrompts::cancel() { m_queue.append({Reply::Cancelled, Answer::Cancel, {}}); }

QList<ScriptedPrompts::Ask> ScriptedPrompts::asksOf(Kind kind) const
{
    QList<Ask> out;
    for (const Ask &a : m_asks)
        if (a.kind == kind)
            out.append(a);
    return out;
}

QStringList ScriptedPrompts::messageTexts() const
{
    QStringList out;
    for (const Ask &a : m_asks)
        if (a.kind == Kind::Message)
            out.append(a.text);
    return out;
}

void ScriptedPrompts::clear()
{
    // The hook set with setOnAsk and the installation itself are kept.
    m_asks.clear();
    m_queue.clear();
    m_mismatches.clear();
}

Answer ScriptedPrompts::defaultAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OK:
    case Buttons::OKCancel: return Answer::OK;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    case Buttons::RetryCancel: return Answer::Cancel;
    }
    return Answer::OK;
}

void ScriptedPrompts::record(const Ask &ask)
{
    // Stored before the hook runs, so the hook already finds this ask in asks() and last().
    m_asks.append(ask);
    if (m_onAsk)
        m_onAsk(m_asks.last());
}

Answer ScriptedPrompts::message(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    Ask ask;
    ask.kind = Kind::Message;
    ask.text = text;
    ask.title = title;
    ask.buttons = buttons;
    ask.icon = icon;
    record(ask);
    if (m_queue.isEmpty())
        return defaultAnswer(buttons);
    const Reply r = m_queue.takeFirst();
    // Returned as queued, not compared with buttons: Yes queued for an OKCancel box comes back as
    // Yes.
    if (r.type == Reply::Button)
        return r.answer;
    m_mismatches.append(QStringLiteral("message box \"%1\" got a dialog answer").arg(text));
    // The misfit reply is used up all the same: for a YesNo box a text gives Yes, a cancel() gives
    // Cancel.
    return r.type == Reply::Cancelled ? Answer::Cancel : defaultAnswer(buttons);
}

std::optional<QString> ScriptedPrompts::textAnswer(const QString &preset)
{
    if (m_queue.isEmpty())
        return std::nullopt;
    const Reply r = m_queue.takeFirst();
    switch (r.type) {
    case Reply::Text: return r.text;
    case Reply::Cancelled: return std::nullopt;
    case Reply::Button: break;
    }
    // last() is the ask being answered, which holds only because callers call record() first.
    m_mismatches.append(QStringLiteral("dialog \"%1\" got a button answer").arg(m_asks.last().title));
    // OK or Yes accepts the dialog unchanged: with preset "a.mid" the result is "a.mid", while No
    // gives no answer.
    if (r.answer == Answer::OK || r.answer == Answer::Yes)
        return preset;
    return std::nullopt;
}

std::optional<QString> ScriptedPrompts::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    Ask ask;
    ask.kind = Kind::Input;
    ask.text = prompt;
    ask.title = title;
    ask.defaultText = defaultText;
    record(ask);
    return textAnswer(defaultText);
}

std::optional<QString> ScriptedPrompts::openFile(const FileDialogRequest &request)
{
    Ask ask;
    ask.kind = Kind::OpenFile;
    ask.title = request.title;
    ask.filter = request.filter;
    ask.defaultExt = request.defaultExt;
    ask.initialDir = request.initialDir;
    ask.fileName = request.fileName;
    ask.mustExist = request.mustExist;
    record(ask);
    // An OK reply returns the preset name alone, without initialDir.
    return textAnswer(request.fileName);
}

std::optional<QString> ScriptedPrompts::folder(const QString &title, const QString &startFolder)
{
    Ask ask;
    ask.kind = Kind::Folder;
    ask.title = title;
    ask.initialDir = startFolder;
    record(ask);
    return textAnswer(startFolder);
}

}  // namespace tv
