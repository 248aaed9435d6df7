#pragma once
// Start-up pieces: the splash window, window centring and locating the catalogue file.

#include <QPointer>
#include <QString>
#include <QWidget>

class QTimer;

namespace tv {

// Places window: without parent centred on its screen, with parent centred over the parent
// (whole window frames, integer halves).
void CenterForm(QWidget *window, QWidget *parent = nullptr);

// Locates the catalogue file: DatabaseName, or spDefault when that was never stored; while
// no file is there, asks with the open-file dialog "tuneVAULT Open database" (preset with the
// name looked for) and stores the choice. Returns the path of an existing file, or the empty
// text when the user cancelled the dialog. closeSplash: the main window's form, which closes
// a visible splash before it shows the dialog.
// On the first start of an installed copy (nothing stored, nothing at spDefault) the shipped
// empty catalogue is copied to spDefault first.
QString sfGetDatabaseName(const QString &spDefault, bool closeSplash = false);

// The splash window: borderless, topmost without taking the focus, no task bar entry; closes
// itself after 3000 ms (Timer1) or at once on a click.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMilliseconds = 3000;

    explicit frmSplash(QWidget *parent = nullptr);
    ~frmSplash() override;

    // Creates a splash (deleted when it closes), centres it on the screen, shows and paints it
    // at once and starts its timer. The window of afterClose is made visible and raised when
    // the splash closes. Replaces a splash that is still up.
    static frmSplash *showSplash(QWidget *afterClose = nullptr);
    // The splash that is up, or nullptr.
    static frmSplash *active();
    // Closes the splash that is up, if any.
    static void closeActive();

    // Closes the splash at once.
    void CloseSplash();
    QTimer *Timer1() const { return m_timer; }

signals:
    void splashClosed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    QPointer<QWidget> m_afterClose;
};

}  // namespace tv
