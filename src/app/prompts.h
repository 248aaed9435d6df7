#pragma once
// The prompts seam: every message box, input box, file dialog and folder dialog of the system
// goes through the Prompts interface (platform/prompts.h, below the catalogue, which reports
// through it too). The real implementation shows Qt dialogs (desktop/qtprompts.h); tests
// install a ScriptedPrompts that records what was asked and answers from a queue.

#include "platform/prompts.h"

#include <QString>

#include <functional>

namespace tv {

// The process-wide prompts: the ones installed, else the default (the Qt implementation in a
// program that links the windows).
Prompts &prompts();
// Installs p (not owned); nullptr goes back to the default.
void setPrompts(Prompts *p);
// The prompts used while none is installed (not owned).
void setDefaultPrompts(Prompts *p);
// The prompts installed with setPrompts; nullptr: none.
Prompts *installedPrompts();

// The answer to a message with these buttons that does least: OK, No, Abort, Cancel.
Answer leastAnswer(Buttons buttons);

// Prompts that do something before every question and pass it on to inner (the process-wide
// prompts when none). When before() answers false the question is not asked: a message gets
// the answer that does least (OK, No, Abort, Cancel), the other prompts no answer.
class GuardedPrompts : public Prompts {
public:
    explicit GuardedPrompts(std::function<bool()> before, Prompts *inner = nullptr)
        : m_before(std::move(before)), m_inner(inner)
    {}
    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> openFile(const FileDialogRequest &request) override;
    std::optional<QString> folder(const QString &title, const QString &startFolder) override;

private:
    Prompts &inner() { return m_inner ? *m_inner : prompts(); }
    std::function<bool()> m_before;
    Prompts *m_inner;
};

// The width a box needs for title to show whole in the bar the window manager draws over it
// (the title in the system's title font, bold, with room for the bar's icon and buttons), at
// most the screen's width.
int titleBarWidth(const QString &title);

// Qt's filter form of a filter text given as "Text (*.a)|*.a|Other (*.b;*.c)|*.b;*.c":
// "Text (*.a) (*.[aA]);;Other (*.b;*.c) (*.[bB] *.[cC])". Each shown text stays as it is; the
// pattern halves decide what is matched and follow it in a last bracket of their own, in any
// letter case (anyCasePattern). The file dialogs read the patterns from that last bracket and,
// with their filter details hidden, show the text before it.
QString qtFilterFromPipeFilter(const QString &pipeFilter);

// A file name pattern that matches whatever the letter case: each letter outside a character
// class becomes a class of both cases ("*.mid" -> "*.[mM][iI][dD]"). "*.*" matches every file,
// also a name without a dot ("*").
QString anyCasePattern(const QString &pattern);

}  // namespace tv
