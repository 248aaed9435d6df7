#pragma once
// The help window: the program's HTML help, owned by the main window and closed with it.

#include <QPointer>
#include <QWidget>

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

// "&Help Contents": opens the help window owned by owner at its contents page, or brings the
// open one to the front at its contents page.
frmHelp *ShowHelpContents(QWidget *owner);
// The open help window, or nullptr.
frmHelp *helpWindow();
// The main window unloads: the help window closes.
void CloseHelp();

}  // namespace tv
