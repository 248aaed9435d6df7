/*
 * Fills a non-modal window with one row per disk of the catalogue and hands the chosen disk to the
 * main window. Building the window reads nothing; refresh() does, called from outside or by the
 * mount watch. It asks the catalogue callback anew each time, so a catalogue changed in between is
 * picked up. Each row carries the disk's stored name as item data, which choose() compares and
 * cmdShowSongs_Click() passes on. The button's enabled state combines the main window's permission
 * with the selection, and it also decides whether a double click does anything.
 */
#include "frmdisks.h"

#include "desktop/busypointer.h"
#include "platform/appname.h"
#include "platform/mountwatch.h"
#include "platform/tverror.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// The order must follow the Column enum, since a caption's position is its column number.
const char *const kCaptions[frmDisks::ColumnCount] = {"Disk",   "Songs",     "Total size",
                                                      "Newest", "Connected", "Mounted at"};

QString diskName(const QVariant &name) { return name.isNull() ? QStringLiteral("(no disk)") : name.toString(); }

// Ambiguity is tested before the connection, so several candidates are all listed, as in
// "ambiguous: /mnt/a, /mnt/b". Otherwise the first mount point is given, or nothing for a disk
// that is not connected.
QString whereMounted(const DiskAnswer &d)
{
    if (d.ambiguous)
        return QStringLiteral("ambiguous: ") + d.mountPoints.join(QStringLiteral(", "));
    return d.connected && !d.mountPoints.isEmpty() ? d.mountPoints.first() : QString();
}

}  // namespace

frmDisks::frmDisks(QWidget *parent, std::function<DatabasePtr()> catalogue,
                   std::function<void(const QVariant &)> showSongs)
    : QDialog(parent), m_catalogue(std::move(catalogue)), m_showSongs(std::move(showSongs))
{
    setObjectName(QStringLiteral("frmDisks"));
    setWindowTitle(kAppName + QStringLiteral(" Disks"));
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstDisks"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(ColumnCount);
    QStringList headers;
    for (const char *c : kCaptions)
        headers << QString::fromLatin1(c);
    m_list->setHeaderLabels(headers);
    for (int c : {int(ColSongs), int(ColSize)})
        m_list->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_list, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblDisksStatus"));
    m_status->setWordWrap(true);
    m_status->setVisible(false);
    layout->addWidget(m_status);
    auto *buttons = new QDialogButtonBox(this);
    m_show = buttons->addButton(QStringLiteral("&Show songs"), QDialogButtonBox::ActionRole);
    m_show->setObjectName(QStringLiteral("cmdShowSongs"));
    m_show->setToolTip(QStringLiteral("Shows the songs of the chosen disk in the main window, as a find does"));
    QPushButton *close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("cmdClose"));
    layout->addWidget(buttons);
    connect(m_show, &QPushButton::clicked, this, [this] { cmdShowSongs_Click(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { showButtonFollows(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { cmdShowSongs_Click(); });
    // A disk mounted or unmounted: the list again.
    m_watch = new MountTableWatch(this);
    connect(m_watch, &MountTableWatch::changed, this, [this] { refresh(); });
    resize(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 90, fontMetrics().height() * 20);
    showButtonFollows();
}

frmDisks::~frmDisks() = default;

// isVisibleTo() ignores whether the dialog itself is shown, so a failure can be read from a window
// still hidden.
QString frmDisks::failure() const { return m_status->isVisibleTo(this) ? m_status->text() : QString(); }

void frmDisks::refresh()
{
    BusyPointer busy;
    QVariant chosen;
    bool hadChoice = false;
    // The name is copied out before clear() deletes the items; the row number would not do, as the
    // new list may be ordered differently.
    if (QTreeWidgetItem *item = m_list->currentItem(); item && item->isSelected()) {
        chosen = item->data(ColDisk, Qt::UserRole);
        hadChoice = true;
    }
    // Emptied before the read, so a failed read leaves no rows or answers of an earlier one beside
    // the error text.
    m_list->clear();
    m_answers.clear();
    QString failureText;
    try {
        const DatabasePtr db = m_catalogue ? m_catalogue() : nullptr;
        if (!db)
            throw TvError(err::kNoCurrentRecord, QStringLiteral("No catalogue is open."));
        m_answers = diskAnswers(*db);
    } catch (const TvError &e) {
        failureText = QStringLiteral("The disks cannot be listed: ") + e.description();
    }
    for (const DiskAnswer &d : std::as_const(m_answers)) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(ColDisk, diskName(d.name));
        // Keeps the name as stored, null included, because the shown text "(no disk)" cannot be
        // told from a disk really named that.
        item->setData(ColDisk, Qt::UserRole, d.name);
        item->setText(ColSongs, QString::number(d.songs));
        item->setText(ColSize, readableSize(d.totalSize));
        item->setText(ColNewest, isoDate(d.newest).replace(QLatin1Char('T'), QLatin1Char(' ')));
        item->setText(ColConnected, d.connected ? QStringLiteral("Yes") : QStringLiteral("No"));
        item->setText(ColMounted, whereMounted(d));
        for (int c : {int(ColSongs), int(ColSize)})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < ColumnCount; ++c)
        m_list->resizeColumnToContents(c);
    m_status->setText(failureText);
    m_status->setVisible(!failureText.isEmpty());
    // the disk chosen before stays chosen; else the first, so the keys work on the list at once
    if ((!hadChoice || !choose(chosen)) && m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->topLevelItem(0)->setSelected(true);
    }
    // A list that ends up empty selects nothing, so the button's state is not left to the
    // selection signal.
    showButtonFollows();
    // Also sent after a failed read; failure() tells the two apart.
    emit refreshed();
}

bool frmDisks::choose(const QVariant &name)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        const QVariant n = item->data(ColDisk, Qt::UserRole);
        // A null name and an empty one both give "" as text, so nullness is compared too.
        if (n.isNull() == name.isNull() && n.toString() == name.toString()) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
            return true;
        }
    }
    return false;
}

void frmDisks::setShowAllowed(bool allowed)
{
    m_showAllowed = allowed;
    showButtonFollows();
}

void frmDisks::showButtonFollows()
{
    const QTreeWidgetItem *item = m_list->currentItem();
    // The current item can be unselected, for instance after a Ctrl+click on it, so being current
    // is not enough.
    m_show->setEnabled(m_showAllowed && item && item->isSelected());
}

void frmDisks::cmdShowSongs_Click()
{
    const QTreeWidgetItem *item = m_list->currentItem();
    // A double click comes here without passing through the button, so the button's state is
    // checked again.
    if (!m_show->isEnabled() || !item || !m_showSongs)
        return;
    m_showSongs(item->data(ColDisk, Qt::UserRole));
}

}  // namespace tv
