#include "frmconfig.h"
#include "ui_frmconfig.h"

#include "app/errorbox.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "desktop/startup.h"
#include "platform/tverror.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace tv {

namespace {

ConfigOpener &opener()
{
    static ConfigOpener f;
    return f;
}

const QString &sequencerKey(int row)
{
    static const QString keys[4] = {key::Sequencer1, key::Sequencer2, key::Sequencer3, key::Sequencer4};
    return keys[row - 1];
}

// Fills a path box from the settings, its start in view (a long path shows its folder, as
// typed, not its last characters).
void fill(QLineEdit *box, const QString &text)
{
    box->setText(text);
    box->setCursorPosition(0);
}

// Sizes that grow with the user's font: a narrow "..." button, path boxes of about 45
// characters.
int browseButtonWidth(const QPushButton *b)
{
    const QFontMetrics fm = b->fontMetrics();
    return qMax(32, fm.horizontalAdvance(QStringLiteral("...")) + fm.height());
}

int pathBoxWidth(const QLineEdit *box)
{
    return qMax(320, box->fontMetrics().averageCharWidth() * 45);
}

// Where the file dialog starts when a path box holds no usable path.
const QString kProgramsFolder = QStringLiteral("/usr/bin");

}  // namespace

frmConfig::frmConfig(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmConfig>())
{
    // The layout is the form file's (frmconfig.ui); the sizes that grow with the font are set
    // here.
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    for (int i = 0; i < 4; ++i) {
        m_optSeq[i] = findChild<QRadioButton *>(QStringLiteral("optSeq%1").arg(i));
        m_txtSequenzer[i] = findChild<QLineEdit *>(QStringLiteral("txtSequenzer%1").arg(i + 1));
        m_cmdSequenzer[i] = findChild<QPushButton *>(QStringLiteral("cmdSequenzer%1").arg(i + 1));
        m_txtSequenzer[i]->setMinimumWidth(pathBoxWidth(m_txtSequenzer[i]));
        m_cmdSequenzer[i]->setFixedWidth(browseButtonWidth(m_cmdSequenzer[i]));
    }
    m_txtMixer = m_ui->txtMixer;
    m_cmdMixer = m_ui->cmdMixer;
    m_txtViewer = m_ui->txtViewer;
    m_cmdViewer = m_ui->cmdViewer;
    m_check1 = m_ui->Check1;
    m_cmdBack = m_ui->cmdBack;
    for (QPushButton *b : {m_cmdMixer, m_cmdViewer})
        b->setFixedWidth(browseButtonWidth(b));

    // Every change is stored at once.
    for (int i = 0; i < 4; ++i) {
        const QString &k = sequencerKey(i + 1);
        connect(m_txtSequenzer[i], &QLineEdit::textChanged, this, [k](const QString &text) { SaveSetting(k, text); });
        connect(m_optSeq[i], &QRadioButton::clicked, this, [i] { SaveSetting(key::ActiveSequencer, sequencerKey(i + 1)); });
        connect(m_cmdSequenzer[i], &QPushButton::clicked, this,
                [this, i] { browse(m_txtSequenzer[i], sequencerKey(i + 1), i); });
    }
    connect(m_txtMixer, &QLineEdit::textChanged, this, [](const QString &text) { SaveSetting(key::Mixer, text); });
    connect(m_txtViewer, &QLineEdit::textChanged, this, [](const QString &text) { SaveSetting(key::Viewer, text); });
    connect(m_cmdMixer, &QPushButton::clicked, this, [this] { browse(m_txtMixer, key::Mixer, -1); });
    connect(m_cmdViewer, &QPushButton::clicked, this, [this] { browse(m_txtViewer, key::Viewer, -1); });
    connect(m_check1, &QCheckBox::toggled, this,
            [](bool on) { SaveSetting(key::ScanFlag, on ? QStringLiteral("1") : QStringLiteral("0")); });
    connect(m_cmdBack, &QPushButton::clicked, this, &QDialog::close);

    // No default button: Enter after typing a path would otherwise press the first "..." and
    // put the file dialog's choice into that row's key.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    Form_Load();

    setFixedSize(sizeHint());
    CenterForm(this, parent);
}

frmConfig::~frmConfig() = default;

void frmConfig::Form_Load()
{
    fill(m_txtMixer, GetSetting(key::Mixer));
    for (int row = 1; row <= 4; ++row)
        fill(m_txtSequenzer[row - 1], GetSetting(sequencerKey(row)));
    fill(m_txtViewer, GetSetting(key::Viewer));
    const QString scan = GetSetting(key::ScanFlag);
    m_check1->setChecked(!scan.isEmpty() && SettingIsOn(scan));
    SaveSetting(key::ScanFlag, m_check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    const QString active = GetSetting(key::ActiveSequencer);
    for (int row = 1; row <= 4; ++row) {
        if (active == sequencerKey(row))
            m_optSeq[row - 1]->setChecked(true);
    }
}

QLineEdit *frmConfig::txtSequenzer(int row) const
{
    return row >= 1 && row <= 4 ? m_txtSequenzer[row - 1] : nullptr;
}

QRadioButton *frmConfig::optSeq(int index) const
{
    return index >= 0 && index <= 3 ? m_optSeq[index] : nullptr;
}

QPushButton *frmConfig::cmdSequenzer(int row) const
{
    return row >= 1 && row <= 4 ? m_cmdSequenzer[row - 1] : nullptr;
}

QString frmConfig::fDlgConfig()
{
    m_chosenPath.clear();
    try {
        FileDialogRequest request;
        request.title = kSelectExeTitle;
        request.filter = kProgramFilter;
        request.initialDir = m_startFolder;
        request.mustExist = true;
        request.executablesOnly = true;
        const std::optional<QString> chosen = prompts().openFile(request);
        if (!chosen)
            return {};
        m_chosenPath = *chosen;
    } catch (const TvError &e) {
        m_chosenPath.clear();
        ShowPlainError(e, ErrorLocation(QStringLiteral("frmConfig"), QStringLiteral("fDlgConfig")));
    }
    return m_chosenPath;
}

void frmConfig::browse(QLineEdit *box, const QString &key, int optIndex)
{
    // The dialog opens in the folder of the program the row names, where there is one.
    const QFileInfo current(box->text());
    m_startFolder = current.isAbsolute() && current.absoluteDir().exists() ? current.absolutePath() : kProgramsFolder;
    const QString chosen = fDlgConfig();
    if (!chosen.isEmpty()) {
        SaveSetting(key, chosen);
        if (optIndex >= 0 && m_optSeq[optIndex]->isChecked())
            SaveSetting(key::ActiveSequencer, key);
    }
    fill(box, GetSetting(key));
}

void OpenConfig(QWidget *parent, bool modal)
{
    if (opener()) {
        opener()(parent, modal);
        return;
    }
    if (modal) {
        frmConfig dialog(parent);
        dialog.setModal(true);
        dialog.exec();
        return;
    }
    static QPointer<frmConfig> modeless;
    if (modeless) {
        modeless->raise();
        modeless->activateWindow();
        return;
    }
    auto *dialog = new frmConfig(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    modeless = dialog;
}

void setConfigOpener(ConfigOpener f)
{
    opener() = std::move(f);
}

}  // namespace tv
