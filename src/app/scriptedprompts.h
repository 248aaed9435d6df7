#pragma once
// The prompts of the tests: every ask is recorded and answered from a queue, never shown.
//
//   tv::ScriptedPrompts p;          // installs itself, uninstalls when it goes
//   p.answer(tv::Answer::Yes);      // the next message box answers Yes
//   p.answerText("/music/a.mid");   // the next input / file / folder dialog returns this
//   p.cancel();                     // the next input / file / folder dialog is cancelled
//   ... run the code ...
//   QCOMPARE(p.asks().at(0).text, "Exit tuneVAULT32?");
//
// With the queue empty a message box answers with its first button (OK, Yes), except
// Abort/Retry/Ignore which answers Abort and Retry/Cancel which answers Cancel, so that no
// retry loop runs on for ever; input, file and folder dialogs are cancelled.

#include "prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tv {

class ScriptedPrompts : public Prompts {
public:
    enum class Kind { Message, Input, OpenFile, Folder };

    // One recorded ask. Fields that do not belong to its kind stay empty.
    struct Ask {
        Kind kind = Kind::Message;
        QString text;  // message text, or the prompt of an input box
        QString title;
        Buttons buttons = Buttons::OK;
        Icon icon = Icon::None;
        QString defaultText;    // input box
        QString filter;         // file dialog, as the caller gave it
        QString defaultExt;     // file dialog
        QString initialDir;     // file dialog; start folder of a folder dialog
        QString fileName;       // file dialog preset
        bool mustExist = true;  // file dialog
    };

    // install: put this object in place with setPrompts now and take it out on destruction.
    explicit ScriptedPrompts(bool install = true);
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts &) = delete;
    ScriptedPrompts &operator=(const ScriptedPrompts &) = delete;

    // Queue answers, used in order.
    void answer(Answer a);
    void answerText(const QString &text);
    void cancel();
    // Called with every ask before it is answered (for example to change files "while the
    // dialog is open"); may queue the answer for that very ask.
    void setOnAsk(std::function<void(const Ask &)> f) { m_onAsk = std::move(f); }

    const QList<Ask> &asks() const { return m_asks; }
    int count() const { return int(m_asks.size()); }
    // Asks of one kind, in order.
    QList<Ask> asksOf(Kind kind) const;
    // Texts of the message boxes asked, in order.
    QStringList messageTexts() const;
    const Ask &last() const { return m_asks.last(); }
    // Answers queued and not yet used.
    int pending() const { return int(m_queue.size()); }
    // Answers of the wrong kind met (a text for a message box or a button for a dialog);
    // such an answer is still used as well as it fits.
    const QStringList &mismatches() const { return m_mismatches; }
    void clear();

    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> openFile(const FileDialogRequest &request) override;
    std::optional<QString> folder(const QString &title, const QString &startFolder) override;

    // The answer a message box with these buttons gets from an empty queue.
    static Answer defaultAnswer(Buttons buttons);

private:
    struct Reply {
        enum Type { Button, Text, Cancelled } type = Button;
        Answer answer = Answer::OK;
        QString text;
    };
    void record(const Ask &ask);
    std::optional<QString> textAnswer(const QString &preset);

    QList<Ask> m_asks;
    QList<Reply> m_queue;
    QStringList m_mismatches;
    std::function<void(const Ask &)> m_onAsk;
    bool m_installed;
};

}  // namespace tv
