#pragma once
// The prompts interface: every message box, input box, file dialog and folder dialog goes
// through it. It lives here, free of widgets, so the catalogue's commands report through it as
// the windows do. The process-wide prompts (app/prompts.h), the Qt implementation and the
// scripted one for tests (app/scriptedprompts.h) are in app.

#include <QString>
#include <optional>

namespace tv {

enum class Buttons { OK, OKCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class Icon { None, Question, Exclamation, Information, Critical };
enum class Answer { OK, Cancel, Yes, No, Abort, Retry, Ignore };

struct FileDialogRequest {
    QString title;
    QString filter;      // text|pattern pairs, e.g. "Midi-Files (*.mid)|*.mid|..."
    QString defaultExt;  // without the dot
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
    virtual std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) = 0;
    // nullopt when the user cancelled (the callers' error 32755, dialog cancelled).
    virtual std::optional<QString> openFile(const FileDialogRequest &request) = 0;
    virtual std::optional<QString> folder(const QString &title, const QString &startFolder) = 0;
};

}  // namespace tv
