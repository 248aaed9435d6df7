#include "processwindow.h"

#include "app/mainhost.h"
#include "app/sessionend.h"
#include "app/sharedvalues.h"
#include "desktop/startup.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

namespace tv {

namespace {
constexpr int kScreenIntervalMs = 16;
// At most this long between two yields of a run, so that input is answered well within 50 ms
// while a file or record takes less than that.
constexpr int kYieldIntervalMs = 5;
}  // namespace

void connectClickAsPressed(QAbstractButton *button, QObject *context, std::function<void(const QString &caption)> act)
{
    auto caption = std::make_shared<QString>(button->text());
    QObject::connect(button, &QAbstractButton::pressed, context, [button, caption] { *caption = button->text(); });
    QObject::connect(button, &QAbstractButton::clicked, context, [caption, act = std::move(act)] { act(*caption); });
}

ProcessWindow::ProcessWindow(MainHost &host, const QString &objectName)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | Qt::WindowMinimizeButtonHint),
      m_host(host)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
}

ProcessWindow::~ProcessWindow()
{
    if (m_locked)
        m_host.setProcessWindowOpen(false);
}

void ProcessWindow::openOverHost()
{
    adjustSize();
    CenterForm(this, m_host.hostWindow());
    m_host.setProcessWindowOpen(true);
    m_locked = true;
}

void ProcessWindow::setRunning(bool running)
{
    m_running = running;
    m_shown.invalidate();
    m_yielded.invalidate();
    if (!running && m_closeAfterRun) {
        m_closeAfterRun = false;
        closeByProgram();
    }
}

bool ProcessWindow::screenDue()
{
    if (m_shown.isValid() && m_shown.elapsed() < kScreenIntervalMs)
        return false;
    m_shown.start();
    return true;
}

void ProcessWindow::yieldDue()
{
    if (m_yielded.isValid() && m_yielded.elapsed() < kYieldIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_yielded.start();
}

void ProcessWindow::deliverPendingInput()
{
    // Not at the end of a session: the quit it posts would be taken here, while the window
    // still refuses to close, and be lost.
    if (sessionEnding() || (qGuiApp && qGuiApp->isSavingSession()) || QCoreApplication::closingDown())
        return;
    QCoreApplication::processEvents();
}

void ProcessWindow::reject() {}

void ProcessWindow::closeByProgram()
{
    m_closeAllowed = true;
    close();
    m_closeAllowed = false;
}

void ProcessWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closeAllowed && !sessionEnding() && !(qGuiApp && qGuiApp->isSavingSession())
        && !QCoreApplication::closingDown()) {
        event->ignore();  // the close box
        return;
    }
    if (m_running) {
        shared().bRunning = false;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    event->accept();
    beforeUnlock();
    if (m_locked) {
        m_locked = false;
        m_host.setProcessWindowOpen(false);
    }
    m_host.p_RefreshData();
    m_host.endFindMode();
}

}  // namespace tv
