#include "frmabout.h"

#include "app/programicon.h"
#include "app/startup.h"
#include "app/versioninfo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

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
      m_icon(new AboutIcon),
      m_name(new QLabel),
      m_info(new QLabel),
      m_ok(new QPushButton(QStringLiteral("OK")))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowIcon(QIcon());
    setWindowTitle(QStringLiteral("About ") + kAppName + QStringLiteral("..."));

    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);

    m_icon->setObjectName(QStringLiteral("picIcon"));
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_icon->setToolTip(QStringLiteral("Double-click to see the splash window again"));
    m_name->setObjectName(QStringLiteral("lblName"));
    m_info->setObjectName(QStringLiteral("lblInfo"));
    for (QLabel *l : {m_name, m_info}) {
        // no border, transparent background
        l->setFrameShape(QFrame::NoFrame);
        l->setAutoFillBackground(false);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    QFont bold = m_name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    m_name->setFont(bold);
    m_info->setWordWrap(false);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_ok->setMinimumWidth(90);

    auto *head = new QHBoxLayout;
    head->setSpacing(16);
    head->addWidget(m_icon, 0, Qt::AlignTop);
    head->addWidget(m_name, 1, Qt::AlignVCenter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(16, 16, 16, 12);
    inner->addLayout(head);
    inner->addSpacing(4);
    inner->addWidget(m_info);
    inner->addStretch(1);
    inner->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(frame);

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
