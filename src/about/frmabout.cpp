/*
 * Builds a fixed-size modal box from the form's layout and fills it once, in the constructor. The
 * memory figures are read there and turned into whole kilobytes by two static functions, so they
 * do not change while the box is open. A double click on the icon travels as a signal to the box,
 * which closes itself and then asks for the splash.
 */
#include "frmabout.h"
#include "ui_frmabout.h"

#include "app/versioninfo.h"
#include "desktop/programicon.h"
#include "desktop/startup.h"

#include <QMouseEvent>
#include <QPushButton>

#include <cmath>

namespace tv {

void AboutIcon::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class is not called, and accepting the event keeps it from going on to the parent
    // widget.
    event->accept();
    emit doubleClicked();
}

qint64 frmAbout::totalKB(const MemoryFigures &m) { return std::llround(double(m.totalPhysical) / 1024.0); }

qint64 frmAbout::availableKB(const MemoryFigures &m)
{
    const double total = double(m.totalPhysical);
    // The load is a percentage, hence 102400 as 100 * 1024. With 8589934592 bytes and a load of 25
    // this gives 8388608 - 2097152 = 6291456 KB.
    return std::llround(total / 1024.0 - double(m.load) * total / 102400.0);
}

QStringList frmAbout::infoLines(const MemoryFigures &m)
{
    return {version::Copyright,
            QStringLiteral("Legal trademark: ") + version::kTrademark,
            QString(),
            version::kFileDescription,
            QString(),
            QString::number(totalKB(m)) + QStringLiteral(" KB memory total"),
            QString::number(availableKB(m)) + QStringLiteral(" KB memory available")};
}

frmAbout::frmAbout(QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint
                              | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::frmAbout>())
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon());
    setWindowTitle(QStringLiteral("About ") + kAppName + QStringLiteral("..."));
    // What a form file cannot say: the labels show through to the frame, and the name is set
    // larger than the user's font.
    for (QLabel *l : {m_ui->lblName, m_ui->lblInfo})
        l->setAttribute(Qt::WA_TranslucentBackground);
    QFont bold = m_ui->lblName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    m_ui->lblName->setFont(bold);

    connect(m_ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->picIcon, &AboutIcon::doubleClicked, this, &frmAbout::iconDoubleClicked);

    // texts
    m_ui->lblName->setText(kAppName + QStringLiteral(" Version: ") + version::versionText());
    m_ui->lblInfo->setText(infoLines(memoryStatus().read()).join(QLatin1Char('\n')));
    // the icon, drawn at the top left, 64 x 64, sharp on scaled screens
    m_ui->picIcon->setPixmap(programIconPixmap(kIconSize, devicePixelRatioF()));

    setMinimumWidth(380);
    // Must follow the texts and the icon, since the size hint is worked out from them.
    adjustSize();
    setFixedSize(sizeHint());
    CenterForm(this, mainWindow);
}

// Defined here because the unique_ptr needs the complete Ui::frmAbout to delete it, and the header
// only declares that class.
frmAbout::~frmAbout() = default;

QLabel *frmAbout::lblName() const { return m_ui->lblName; }
QLabel *frmAbout::lblInfo() const { return m_ui->lblInfo; }
AboutIcon *frmAbout::picIcon() const { return m_ui->picIcon; }
QPushButton *frmAbout::cmdOK() const { return m_ui->cmdOK; }

void frmAbout::showAbout(QWidget *mainWindow)
{
    frmAbout box(mainWindow);
    box.exec();
}

void frmAbout::iconDoubleClicked()
{
    // Ends the modal state first; exec() in showAbout returns only after this slot has finished,
    // so the box still exists here.
    reject();
    frmSplash::showSplash();
}

}  // namespace tv
