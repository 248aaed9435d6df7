#include "startup.h"

#include "app/programfolder.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "app/versioninfo.h"
#include "programicon.h"

#include "platform/filesystem.h"
#include "platform/tverror.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

void CenterForm(QWidget *window, QWidget *parent)
{
    if (!window)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Frame sizes: the window manager's frame is known only once a window is shown.
    const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
    QPoint topLeft;
    if (parent) {
        const QRect p = parent->frameGeometry();
        topLeft = QPoint(p.left() + (p.width() - size.width()) / 2, p.top() + (p.height() - size.height()) / 2);
    } else {
        QScreen *screen = window->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect s = screen ? screen->geometry() : QRect(0, 0, 640, 480);
        topLeft = QPoint(s.left() + (s.width() - size.width()) / 2, s.top() + (s.height() - size.height()) / 2);
    }
    window->move(topLeft);
    QGuiApplication::restoreOverrideCursor();
}

namespace {

enum class Found { Missing, Special, File };

Found lookUp(const QString &name)
{
    if (FileExists(name))
        return Found::File;
    return isSpecialFile(name) ? Found::Special : Found::Missing;
}

bool samePath(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// A catalogue an earlier build left beside the executable is copied into the program's folder
// (spDefault, while nothing is there) and the copy recorded as DatabaseName: removing the
// build's folder no longer takes the records along. The old file stays. Returns the name to
// look for: the copy, or the old file while it cannot be copied.
QString takeOverCatalogue(const QString &left, const QString &spDefault, const CatalogueChoice &choice)
{
    if (!choice.copy || QFileInfo::exists(spDefault) || isSpecialFile(spDefault))
        return left;
    try {
        QDir().mkpath(QFileInfo(spDefault).absolutePath());
        choice.copy(left, spDefault);
    } catch (const TvError &) {
        return left;  // used where it lies this time
    }
    saveSetting(key::DatabaseName, spDefault);
    return spDefault;
}

// The first start: a catalogue an earlier build left beside the executable is taken over, else
// the empty catalogue is made where the default points. Returns the name to look for.
QString firstStart(const QString &spDefault, const CatalogueChoice &choice)
{
    if (QFileInfo::exists(spDefault) || isSpecialFile(spDefault))
        return spDefault;
    const QString left = catalogueBesideExecutable();
    if (!left.isEmpty() && !samePath(left, spDefault)) {
        takeOverLogBesideExecutable();
        return takeOverCatalogue(left, spDefault, choice);
    }
    try {
        QDir().mkpath(QFileInfo(spDefault).absolutePath());
        choice.create(spDefault);
    } catch (const TvError &) {
        // not made (a folder that cannot be written): asked for as a missing file
    }
    return spDefault;
}

// A name for the shell: quoted where it holds more than letters, digits and "/._-+,:@%".
QString shellWord(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+,:@%-]+$"));
    if (plain.match(name).hasMatch())
        return name;
    return QLatin1Char('\'') + QString(name).replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// A damaged catalogue cannot be opened, so the window's repair cannot run on it: the report
// names the command that can.
TvError withRepairHint(const TvError &e, const QString &name)
{
    if (e.number() != err::kDatabaseCorrupt)
        return e;
    return TvError(e.number(),
                   e.description()
                       + QStringLiteral("\n\nTo repair and compact it, run\n  tunevault-cli repair --catalogue %1\n"
                                        "then choose Retry.")
                             .arg(shellWord(QFileInfo(name).absoluteFilePath())));
}

// Looks at a catalogue file that is there (found is not Missing) as choice says: Accepted, or
// the answer to its refusal.
enum class Looked { Accepted, Retry, Ignore, GiveUp };
Looked lookAt(const QString &name, Found found, const CatalogueChoice &choice)
{
    Answer a = Answer::OK;
    try {
        if (found == Found::Special)
            throw TvError(err::kNotADatabase,
                          QStringLiteral("'%1' is not a regular file: it cannot be a catalogue and is not "
                                         "opened.")
                              .arg(name));
        choice.check(name);
        return Looked::Accepted;
    } catch (const TvError &e) {
        a = choice.refused(withRepairHint(e, name));
    }
    if (a == Answer::Retry)
        return Looked::Retry;
    return a == Answer::Ignore ? Looked::Ignore : Looked::GiveUp;
}

}  // namespace

FileDialogRequest openDatabaseRequest(const QString &name)
{
    FileDialogRequest request;
    request.title = QStringLiteral("tuneVAULT Open database");
    request.defaultExt = QStringLiteral("MDB");
    request.filter = QStringLiteral("Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*");
    request.mustExist = true;
    if (!name.isEmpty()) {
        request.fileName = name;
        // a stored name whose folder has gone: start where the program keeps its files
        const QFileInfo info(name);
        request.initialDir = info.absoluteDir().exists() ? info.absolutePath() : programFolder();
    } else {
        request.initialDir = programFolder();
    }
    return request;
}

QString sfChooseDatabase(const QString &current, const CatalogueChoice &choice)
{
    QString name = current;
    for (bool ask = true;;) {
        if (ask) {
            const std::optional<QString> chosen = prompts().openFile(openDatabaseRequest(name));
            if (!chosen || chosen->isEmpty())
                return QString();
            name = *chosen;
        }
        const Found found = lookUp(name);
        if (found == Found::Missing) {
            ask = true;  // gone meanwhile: asked for again
            continue;
        }
        switch (lookAt(name, found, choice)) {
        case Looked::Accepted: return name;
        case Looked::Retry: ask = false; break;
        case Looked::Ignore: ask = true; break;
        case Looked::GiveUp: return QString();
        }
    }
}

QString sfGetDatabaseName(const QString &spDefault, bool closeSplash, const CatalogueChoice &choice)
{
    const bool stored = hasSetting(key::DatabaseName);
    QString name = storedDatabaseName(spDefault);
    if (!stored && choice.create)
        name = firstStart(spDefault, choice);
    else if (stored && !name.isEmpty() && samePath(name, catalogueBesideExecutable()))
        name = takeOverCatalogue(name, spDefault, choice);  // recorded there by an earlier start
    for (;;) {
        const Found found = lookUp(name);
        if (found == Found::File && !choice.check)
            return name;
        if (found != Found::Missing && choice.refused) {
            const Looked looked = lookAt(name, found, choice);
            if (looked == Looked::Accepted)
                return name;
            if (looked == Looked::Retry)
                continue;
            if (looked == Looked::GiveUp)
                return QString();
            // Ignore: asked for as a missing file, preset with the refused name
        } else if (found == Found::File) {
            return name;
        }
        // The splash stays on top of everything: it goes before any dialog, so the dialog
        // is never hidden behind it.
        if (closeSplash)
            frmSplash::closeActive();
        const std::optional<QString> chosen = prompts().openFile(openDatabaseRequest(name));
        if (!chosen)
            return QString();
        name = *chosen;
        if (!name.isEmpty())
            saveSetting(key::DatabaseName, name);
    }
}

bool startWithSplash(QWidget &mainWindow, const std::function<bool()> &load)
{
    // 1. the splash, on top; 2. the main window loads behind it, hidden until it is loaded
    // (a window shown before would show empty boxes and live commands behind the dialogs of
    // the loading); 3. the splash's timer closes it and brings the main window forward.
    frmSplash::showSplash(nullptr);
    if (!load())
        return false;
    mainWindow.show();
    if (frmSplash *splash = frmSplash::active()) {
        splash->setAfterClose(&mainWindow);
        splash->raise();
    }
    return true;
}

namespace {
QPointer<frmSplash> g_active;

int heightForWidthOf(QLayout *layout)
{
    layout->activate();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(480) : layout->totalSizeHint().height();
}
}  // namespace

frmSplash::frmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kAppName);
    setWindowIcon(programIcon());

    auto *icon = new QLabel(this);
    icon->setPixmap(programIconPixmap(64, devicePixelRatioF()));
    icon->setFixedSize(64, 64);
    auto *name = new QLabel(kAppName, this);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    name->setFont(big);
    auto *ver = new QLabel(QStringLiteral("Version ") + version::versionText(), this);
    auto *by = new QLabel(QStringLiteral("by ") + version::kCompanyName, this);
    auto *desc = new QLabel(version::kFileDescription, this);
    desc->setWordWrap(true);
    auto *copy = new QLabel(version::Copyright, this);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(name);
    text->addWidget(ver);
    text->addWidget(by);
    text->addSpacing(10);
    text->addWidget(desc);
    text->addSpacing(10);
    text->addWidget(copy);
    text->addStretch(1);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 24, 16);
    row->setSpacing(18);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    setFixedWidth(480);
    setFixedHeight(heightForWidthOf(row));

    m_timer->setSingleShot(true);
    m_timer->setInterval(kShowMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &frmSplash::closeSplash);
}

frmSplash::~frmSplash() = default;

frmSplash *frmSplash::showSplash(QWidget *afterClose)
{
    closeActive();
    auto *s = new frmSplash;
    s->m_afterClose = afterClose;
    g_active = s;
    CenterForm(s);
    s->show();
    s->raise();
    s->repaint();
    s->m_timer->start();
    return s;
}

frmSplash *frmSplash::active() { return g_active.data(); }

void frmSplash::closeActive()
{
    if (g_active)
        g_active->closeSplash();
}

void frmSplash::closeSplash()
{
    m_timer->stop();
    close();
}

void frmSplash::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    closeSplash();
}

void frmSplash::closeEvent(QCloseEvent *event)
{
    m_timer->stop();
    if (g_active == this)
        g_active = nullptr;
    if (m_afterClose) {
        if (!m_afterClose->isVisible())
            m_afterClose->show();
        if (!m_afterClose->isMinimized())
            m_afterClose->raise();
    }
    emit splashClosed();
    QWidget::closeEvent(event);
    event->accept();
}

void frmSplash::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, palette().color(QPalette::Base));
    bg.setColorAt(1, palette().color(QPalette::AlternateBase));
    p.fillRect(rect(), bg);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QWidget::paintEvent(event);
}

}  // namespace tv
