/*
 * Builds the configuration dialog and ties its inputs straight to settings, so there is nothing to
 * confirm or discard. The constructor sizes the controls, connects them and only then has
 * Form_Load fill them, so filling a path box runs through the same handler as typing in it. A
 * "..." button goes through browse, which picks the start folder, gets a path from fDlgConfig,
 * stores it and refills the box from the settings. openConfig chooses between a replacement
 * function, a modal dialog and one shared modeless dialog.
 */
#include "frmconfig.h"
#include "ui_frmconfig.h"

#include "app/errorbox.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "desktop/startup.h"
#include "platform/sequencerdevice.h"
#include "platform/tverror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <array>

namespace tv {

namespace {

// Kept inside a function so that it is constructed on first use, whatever the start-up order of
// the code that sets it. While it is empty, openConfig shows the real dialog.
ConfigOpener &opener()
{
    static ConfigOpener f;
    return f;
}

MidiPortLister &midiPortLister()
{
    static MidiPortLister f;
    return f;
}

// row must be 1 to 4; it is not checked here. The texts are copied once, on the first call, so the
// returned references stay valid afterwards.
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
    // The dots plus one line height as padding, but at least 32: dots of 12 and a height of 17
    // give 29, so 32; 18 and 26 give 44.
    const QFontMetrics fm = b->fontMetrics();
    return qMax(32, fm.horizontalAdvance(QStringLiteral("...")) + fm.height());
}

// An average character of 7 pixels gives 315, raised to 320; one of 10 gives 450.
int pathBoxWidth(const QLineEdit *box) { return qMax(320, box->fontMetrics().averageCharWidth() * 45); }

// Where the file dialog starts when a path box holds no usable path.
const QString kProgramsFolder = QStringLiteral("/usr/bin");

}  // namespace

frmConfig::frmConfig(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmConfig>())
{
    // The layout is the form file's (frmconfig.ui); the sizes that grow with the font are set
    // here.
    m_ui->setupUi(this);
    // CustomizeWindowHint drops the default decorations, which leaves the title and the close
    // button named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    for (int row = 1; row <= 4; ++row) {
        txtSequenzer(row)->setMinimumWidth(pathBoxWidth(txtSequenzer(row)));
        cmdSequenzer(row)->setFixedWidth(browseButtonWidth(cmdSequenzer(row)));
    }
    for (QPushButton *b : {m_ui->cmdMixer, m_ui->cmdViewer})
        b->setFixedWidth(browseButtonWidth(b));

    // Every change is stored at once.
    for (int row = 1; row <= 4; ++row) {
        const QString &k = sequencerKey(row);
        QLineEdit *box = txtSequenzer(row);
        // textChanged fires for setText as well as for typing, so Form_Load writes back the texts
        // it has just read. The lambda holds its own copy of the key.
        connect(box, &QLineEdit::textChanged, this, [k](const QString &text) { saveSetting(k, text); });
        // clicked comes from the user's action, not from setChecked, so Form_Load can select a
        // button without writing the active sequencer.
        connect(optSeq(row - 1), &QRadioButton::clicked, this, [k] { saveSetting(key::kActiveSequencer, k); });
        connect(cmdSequenzer(row), &QPushButton::clicked, this, [this, box, k, row] { browse(box, k, row - 1); });
    }
    connect(m_ui->txtMixer, &QLineEdit::textChanged, this, [](const QString &text) { saveSetting(key::Mixer, text); });
    connect(m_ui->txtViewer, &QLineEdit::textChanged, this,
            [](const QString &text) { saveSetting(key::Viewer, text); });
    // -1 stands for "no option button": mixer and viewer cannot become the active sequencer.
    connect(m_ui->cmdMixer, &QPushButton::clicked, this, [this] { browse(m_ui->txtMixer, key::Mixer, -1); });
    connect(m_ui->cmdViewer, &QPushButton::clicked, this, [this] { browse(m_ui->txtViewer, key::Viewer, -1); });
    connect(m_ui->Check1, &QCheckBox::toggled, this,
            [](bool on) { saveSetting(key::ScanFlag, on ? QStringLiteral("1") : QStringLiteral("0")); });
    // Only the user's choice is stored: filling the list writes nothing.
    connect(m_ui->cboMidiOutput, &QComboBox::activated, this,
            [this](int index) { saveSetting(key::kMidiOutput, m_ui->cboMidiOutput->itemData(index).toString()); });
    connect(m_ui->cmdBack, &QPushButton::clicked, this, &QDialog::close);

    // No default button: Enter after typing a path would otherwise press the first "..." and
    // put the file dialog's choice into that row's key.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    Form_Load();

    // Fixed after Form_Load, when the size hint can reflect the loaded contents, and before
    // CenterForm, which thus gets the final size.
    setFixedSize(sizeHint());
    CenterForm(this, parent);
}

// Defined here because the unique_ptr needs the complete Ui::frmConfig to delete it, and the
// header only declares that class.
frmConfig::~frmConfig() = default;

void frmConfig::Form_Load()
{
    fill(m_ui->txtMixer, getSetting(key::Mixer));
    for (int row = 1; row <= 4; ++row)
        fill(txtSequenzer(row), getSetting(sequencerKey(row)));
    fill(m_ui->txtViewer, getSetting(key::Viewer));
    const QString scan = getSetting(key::ScanFlag);
    m_ui->Check1->setChecked(!scan.isEmpty() && settingIsOn(scan));
    // toggled fires only when the state changes, so an unset setting with the box off would stay
    // unset; this line stores "0" or "1" either way.
    saveSetting(key::ScanFlag, m_ui->Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    const QString active = getSetting(key::kActiveSequencer);
    // A stored text that matches none of the four keys changes no button.
    for (int row = 1; row <= 4; ++row) {
        if (active == sequencerKey(row))
            optSeq(row - 1)->setChecked(true);
    }
    fillMidiOutputs();
}

void frmConfig::fillMidiOutputs()
{
    QComboBox *box = m_ui->cboMidiOutput;
    box->clear();
    box->addItem(kBuiltInSynthesizer, QString());
    // Calling an empty std::function throws, so the lister is tested before it is used.
    const QList<MidiOutputPort> ports = midiPortLister() ? midiPortLister()() : QList<MidiOutputPort>();
    for (const MidiOutputPort &p : ports) {
        const bool pretty = !p.prettyName.isEmpty() && p.prettyName != p.name;
        // The entry's data is the bare name, whatever is shown: name "a" with pretty name "b"
        // reads "a (b)" but stores "a".
        box->addItem(pretty ? QStringLiteral("%1 (%2)").arg(p.name, p.prettyName) : p.name, p.name);
    }
    const QString chosen = getSetting(key::kMidiOutput).trimmed();
    int index = box->findData(chosen);
    // With two ports found, the built-in synthesizer is entry 0 and the ports are 1 and 2; a
    // stored port that is absent becomes entry 3 and is selected.
    if (index < 0) {
        box->addItem(QStringLiteral("%1 (not there now)").arg(chosen), chosen);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// Rows outside 1 to 4 give nullptr. The constructor and Form_Load loop over 1 to 4 and use the
// result unchecked.
QLineEdit *frmConfig::txtSequenzer(int row) const
{
    const std::array<QLineEdit *, 4> boxes{m_ui->txtSequenzer1, m_ui->txtSequenzer2, m_ui->txtSequenzer3,
                                           m_ui->txtSequenzer4};
    return row >= 1 && row <= 4 ? boxes[row - 1] : nullptr;
}

// Counts from 0, unlike the rows: row 3 belongs to option 2.
QRadioButton *frmConfig::optSeq(int index) const
{
    const std::array<QRadioButton *, 4> options{m_ui->optSeq0, m_ui->optSeq1, m_ui->optSeq2, m_ui->optSeq3};
    return index >= 0 && index <= 3 ? options[index] : nullptr;
}

QPushButton *frmConfig::cmdSequenzer(int row) const
{
    const std::array<QPushButton *, 4> buttons{m_ui->cmdSequenzer1, m_ui->cmdSequenzer2, m_ui->cmdSequenzer3,
                                               m_ui->cmdSequenzer4};
    return row >= 1 && row <= 4 ? buttons[row - 1] : nullptr;
}

QLineEdit *frmConfig::txtMixer() const { return m_ui->txtMixer; }
QLineEdit *frmConfig::txtViewer() const { return m_ui->txtViewer; }
QCheckBox *frmConfig::Check1() const { return m_ui->Check1; }
QComboBox *frmConfig::cboMidiOutput() const { return m_ui->cboMidiOutput; }
QPushButton *frmConfig::cmdBack() const { return m_ui->cmdBack; }
QPushButton *frmConfig::cmdMixer() const { return m_ui->cmdMixer; }
QPushButton *frmConfig::cmdViewer() const { return m_ui->cmdViewer; }

QString frmConfig::fDlgConfig()
{
    // Cleared first, so that a cancel does not leave the previous choice in chosenPath(). A
    // TvError is shown below and then looks like a cancel to the caller.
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
        showPlainError(e, errorLocation(QStringLiteral("frmConfig"), QStringLiteral("fDlgConfig")));
    }
    return m_chosenPath;
}

void frmConfig::browse(QLineEdit *box, const QString &key, int optIndex)
{
    // The dialog opens in the folder of the program the row names, where there is one.
    const QFileInfo current(box->text());
    // A relative name would resolve against the process's current folder, so only absolute paths
    // count: "/opt/seq/play" opens /opt/seq if that exists, "play" opens kProgramsFolder.
    m_startFolder = current.isAbsolute() && current.absoluteDir().exists() ? current.absolutePath() : kProgramsFolder;
    const QString chosen = fDlgConfig();
    if (!chosen.isEmpty()) {
        saveSetting(key, chosen);
        if (optIndex >= 0 && optSeq(optIndex)->isChecked())
            saveSetting(key::kActiveSequencer, key);
    }
    fill(box, getSetting(key));
}

void openConfig(QWidget *parent, bool modal)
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
    // The QPointer turns null when WA_DeleteOnClose destroys the dialog, so a later call builds a
    // new one. While it is set, the parent of a further modeless call is ignored.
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

// A dialog already open keeps its list, because the ports are read once, when it is built.
void setMidiPortLister(MidiPortLister lister) { midiPortLister() = std::move(lister); }

void setConfigOpener(ConfigOpener f) { opener() = std::move(f); }

}  // namespace tv
