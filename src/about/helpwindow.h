#pragma once
// The help window: the program's HTML help, owned by the main window and closed with it.

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPalette;
class QTextBrowser;

namespace tv {

class frmHelp : public QWidget {
    Q_OBJECT
public:
    // The contents page of the help.
    static const QUrl &contentsUrl();

    explicit frmHelp(QWidget *owner = nullptr);
    QTextBrowser *browser() const { return m_browser; }
    // Goes to the contents page.
    void showContents();

private:
    QTextBrowser *m_browser;
};

// Where the help's pictures of the toolbar buttons come from: the image "toolbar-<key>.png" of
// the help pages is drawn from source(key), so the help shows the buttons as the toolbar has
// them. Without a source the pictures stay empty.
void setHelpToolbarIcons(std::function<QIcon(const QString &key)> source);

// "&Help Contents": opens the help window owned by owner at its contents page, or brings the
// open one to the front at its contents page.
frmHelp *showHelpContents(QWidget *owner);
// The open help window, or nullptr.
frmHelp *helpWindow();
// The colours of the help pages for palette, as a style sheet: headings and links tinted
// toward the palette's highlight and link colours as far as they stay legible on its Base
// (4.5:1), shaded notes and table heads, rules. The pages themselves name no colour.
QString helpColours(const QPalette &palette);

// The main window unloads: the help window closes.
void closeHelp();

}  // namespace tv
