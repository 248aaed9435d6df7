// The Qt implementation of the prompts seam.

#include "qtprompts.h"

#include "app/prompts.h"
#include "app/sessionend.h"
#include "startup.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QSortFilterProxyModel>
#include <QStringList>

namespace tv {

namespace {

// The file dialog's listing cut down to folders and the files the user may execute. (The
// dialog's own permission filter hides every readable entry, so it cannot serve here.)
class ExecutablesOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};

// Lines that end in CR LF, LF CR or a lone CR show as plain new lines.
QString displayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    Answer answer;
};

QList<ButtonSpec> buttonSpecs(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OK: return {{QMessageBox::Ok, Answer::OK}};
    case Buttons::OKCancel: return {{QMessageBox::Ok, Answer::OK}, {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::YesNo: return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
    case Buttons::YesNoCancel:
        return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}, {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::AbortRetryIgnore:
        return {{QMessageBox::Abort, Answer::Abort},
                {QMessageBox::Retry, Answer::Retry},
                {QMessageBox::Ignore, Answer::Ignore}};
    case Buttons::RetryCancel: return {{QMessageBox::Retry, Answer::Retry}, {QMessageBox::Cancel, Answer::Cancel}};
    }
    return {{QMessageBox::Ok, Answer::OK}};
}

// The answer when the box is closed without a button (Escape, close box).
Answer closedAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OK: return Answer::OK;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    case Buttons::OKCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel: break;
    }
    return Answer::Cancel;
}

// The width of the screen a box comes up on.
int screenWidth()
{
    const QWidget *parent = promptsParent();
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

}  // namespace

int titleBarWidth(const QString &title)
{
    // The title in the system's title font, bold as many window managers draw it, with room
    // for the bar's icon and its buttons on either side.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    return std::min(metrics.horizontalAdvance(title) + 6 * metrics.height(), screenWidth());
}

namespace {

class QtPrompts final : public Prompts {
public:
    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override
    {
        if (sessionEnding())
            return closedAnswer(buttons);
        QMessageBox box(qtIcon(icon), title, displayText(text), QMessageBox::NoButton, promptsParent());
        // The splash stays above every other window; a box that comes up while it is shown
        // (an error while the main window loads) must not be hidden behind it.
        if (frmSplash::active())
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        const QList<ButtonSpec> specs = buttonSpecs(buttons);
        QList<QAbstractButton *> added;
        for (const ButtonSpec &s : specs)
            added.append(box.addButton(s.button));
        box.setDefaultButton(static_cast<QPushButton *>(added.first()));
        if (buttons == Buttons::AbortRetryIgnore)
            box.setEscapeButton(added.first());
        // A box as wide as its text would cut its title short in the window manager's bar; the
        // box sizes itself from its layout, so the room for the title goes in there.
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
            grid->addItem(new QSpacerItem(titleBarWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
        box.exec();
        QAbstractButton *clicked = box.clickedButton();
        for (int i = 0; i < added.size(); ++i)
            if (added.at(i) == clicked)
                return specs.at(i).answer;
        return closedAnswer(buttons);
    }

    std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override
    {
        if (sessionEnding())
            return std::nullopt;
        QInputDialog dialog(promptsParent());
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(title);
        dialog.setLabelText(displayText(prompt));
        dialog.setTextEchoMode(QLineEdit::Normal);
        dialog.setTextValue(defaultText);
        // Wide enough for its title, and its line for the whole text it holds (a path to
        // rename) as far as the screen allows. The dialog's layout fixes its size from its
        // contents, so the line carries both.
        if (auto *edit = dialog.findChild<QLineEdit *>()) {
            const QFontMetrics metrics = edit->fontMetrics();
            const QMargins m = edit->textMargins();
            const int room = metrics.horizontalAdvance(defaultText) + m.left() + m.right()
                             + 4 * metrics.averageCharWidth();
            int frame = 0;
            if (const QLayout *layout = dialog.layout())
                frame = layout->contentsMargins().left() + layout->contentsMargins().right();
            edit->setMinimumWidth(
                std::max(std::min(room, screenWidth() - frame - 4 * metrics.height()), titleBarWidth(title) - frame));
        }
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }

    std::optional<QString> openFile(const FileDialogRequest &request) override
    {
        if (sessionEnding())
            return std::nullopt;
        QFileDialog dialog(promptsParent(), request.title);
        // The desktop's own dialog where it has one (with its places: the mounted sticks and
        // cards), Qt's otherwise. Only Qt's can list just the programs, by their permission.
        dialog.setOption(QFileDialog::DontUseNativeDialog, request.executablesOnly);
        // Each filter shows its text; the patterns behind it (any letter case) stay hidden.
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        QString ext = request.defaultExt;
        while (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        if (!ext.isEmpty())
            dialog.setDefaultSuffix(ext);
        if (request.save) {
            // A name typed without its extension takes the one of the chosen filter.
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &chosen) {
                // "*.csv" or a pattern of any letter case, "*.[cC][sS][vV]": the first letters.
                static const QRegularExpression firstPattern(QStringLiteral("\\*\\.((?:\\[[^\\]]+\\]|[A-Za-z0-9])+)"));
                static const QRegularExpression letterClass(QStringLiteral("\\[(.)[^\\]]*\\]"));
                const QRegularExpressionMatch m = firstPattern.match(chosen);
                if (m.hasMatch())
                    dialog.setDefaultSuffix(m.captured(1).replace(letterClass, QStringLiteral("\\1")).toLower());
            });
        }
        const QString filter = qtFilterFromPipeFilter(request.filter);
        if (!filter.isEmpty())
            dialog.setNameFilters(filter.split(QLatin1String(";;")));
        if (request.executablesOnly)
            dialog.setProxyModel(new ExecutablesOnly(&dialog));
        QString dir = request.initialDir;
        if (!request.fileName.isEmpty()) {
            const QFileInfo preset(request.fileName);
            if (dir.isEmpty() && preset.isAbsolute())
                dir = preset.absolutePath();
        }
        if (!dir.isEmpty())
            dialog.setDirectory(dir);
        if (!request.fileName.isEmpty())
            dialog.selectFile(QFileInfo(request.fileName).fileName());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty())
            return std::nullopt;
        return files.first();
    }

    std::optional<QString> folder(const QString &title, const QString &startFolder) override
    {
        if (sessionEnding())
            return std::nullopt;
        const QString dir = QFileDialog::getExistingDirectory(promptsParent(), title, startFolder,
                                                              QFileDialog::ShowDirsOnly);
        if (dir.isEmpty())
            return std::nullopt;
        return dir;
    }
};

QtPrompts g_qtPrompts;
QPointer<QWidget> g_parent;

}  // namespace

// A program or test linking the windows gets the Qt dialogs as its prompts, unless it
// installs others (setPrompts). Every program linking tv_desktop links this object (see the
// folder's CMakeLists.txt), so the default is there before main() runs.
extern "C" const bool tv_qtPromptsAreDefault = (setDefaultPrompts(&g_qtPrompts), true);

Prompts &qtPrompts() { return g_qtPrompts; }

void setPromptsParent(QWidget *parent) { g_parent = parent; }

QWidget *promptsParent() { return g_parent.data(); }

}  // namespace tv
