#pragma once
// The prompts seam: every message box, input box, file dialog and folder dialog of the system
// goes through this interface. The real implementation shows Qt dialogs; tests install a
// ScriptedPrompts that records what was asked and answers from a queue.

#include <QString>
#include <optional>

class QWidget;

namespace tv {

enum class Buttons { OK, OKCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class Icon { None, Question, Exclamation, Information, Critical };
enum class Answer { OK, Cancel, Yes, No, Abort, Retry, Ignore };

struct FileDialogRequest {
    QString title;
    QString filter;        // text|pattern pairs, e.g. "Midi-Files (*.mid)|*.mid|..."
    QString defaultExt;    // without the dot
    QString initialDir;
    QString fileName;
    bool mustExist = true;
    // A dialog to save to: a new name may be typed, and an existing file is asked about.
    bool save = false;
    // List only files the user may execute (and the folders): programs on Linux carry no
    // extension a name filter could pick.
    bool executablesOnly = false;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<QString> input(const QString &prompt, const QString &title,
                                         const QString &defaultText) = 0;
    // nullopt when the user cancelled (the callers' error 32755, dialog cancelled).
    virtual std::optional<QString> openFile(const FileDialogRequest &request) = 0;
    virtual std::optional<QString> folder(const QString &title, const QString &startFolder) = 0;
};

// The process-wide prompts; the Qt implementation unless a test installed another.
Prompts &prompts();
// Installs p (not owned); nullptr goes back to the Qt implementation.
void setPrompts(Prompts *p);

// The window the Qt dialogs belong to (centred over it, modal to it); nullptr: no owner.
// The main window sets itself here when it loads. Not owned; cleared when that window goes.
void setPromptsParent(QWidget *parent);
QWidget *promptsParent();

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
