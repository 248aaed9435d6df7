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
    event->accept();
    emit doubleClicked();
}

qint64 frmAbout::totalKB(const MemoryFigures &m) { return std::llround(double(m.totalPhysical) / 1024.0); }

qint64 frmAbout::availableKB(const MemoryFigures &m)
{
    const double total = double(m.totalPhysical);
    return std::llround(total / 1024.0 - double(m.load) * total / 102400.0);
}

QStringList frmAbout::infoLines(const MemoryFigures &m)
{
    return {version::Copyright,
            QStringLiteral("Legal trademark: ") + version::Trademark,
            QString(),
            version::FileDescription,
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
    m_icon = m_ui->picIcon;
    m_name = m_ui->lblName;
    m_info = m_ui->lblInfo;
    m_ok = m_ui->cmdOK;
    setWindowIcon(QIcon());
    setWindowTitle(QStringLiteral("About ") + kAppName + QStringLiteral("..."));
    // What a form file cannot say: the labels show through to the frame, and the name is set
    // larger than the user's font.
    for (QLabel *l : {m_name, m_info})
        l->setAttribute(Qt::WA_TranslucentBackground);
    QFont bold = m_name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    m_name->setFont(bold);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_icon, &AboutIcon::doubleClicked, this, &frmAbout::iconDoubleClicked);

    // texts
    m_name->setText(kAppName + QStringLiteral(" Version: ") + version::versionText());
    m_info->setText(infoLines(memoryStatus().read()).join(QLatin1Char('\n')));
    // the icon, drawn at the top left, 64 x 64, sharp on scaled screens
    m_icon->setPixmap(programIconPixmap(kIconSize, devicePixelRatioF()));

    setMinimumWidth(380);
    adjustSize();
    setFixedSize(sizeHint());
    CenterForm(this, mainWindow);
}

frmAbout::~frmAbout() = default;

void frmAbout::showAbout(QWidget *mainWindow)
{
    frmAbout box(mainWindow);
    box.exec();
}

void frmAbout::iconDoubleClicked()
{
    reject();
    frmSplash::showSplash();
}

}  // namespace tv
