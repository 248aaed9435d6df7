#pragma once
// The about box: name and version, copyright, trademark and description lines, the machine's
// memory figures and the program's icon. Double-clicking the icon brings the splash back.

#include "platform/memorystatus.h"

#include <QDialog>
#include <QLabel>

#include <memory>

class QPushButton;

namespace Ui {
class frmAbout;
}

namespace tv {

// The icon area: keeps its picture and reports double clicks.
class AboutIcon : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

class frmAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIconSize = 64;

    // mainWindow: the window the box is centred over.
    explicit frmAbout(QWidget *mainWindow = nullptr);
    ~frmAbout() override;

    // Opens the box modally over mainWindow.
    static void showAbout(QWidget *mainWindow);

    // total / 1024 and total / 1024 - load * total / 102400, each rounded.
    static qint64 totalKB(const MemoryFigures &m);
    static qint64 availableKB(const MemoryFigures &m);
    // The lines of lblInfo: copyright, trademark, (empty), description, (empty), the two
    // memory lines.
    static QStringList infoLines(const MemoryFigures &m);

    QLabel *lblName() const;
    QLabel *lblInfo() const;
    AboutIcon *picIcon() const;
    QPushButton *cmdOK() const;

private:
    void iconDoubleClicked();

    std::unique_ptr<Ui::frmAbout> m_ui;  // the layout, from frmabout.ui
};

}  // namespace tv
