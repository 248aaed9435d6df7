#pragma once
// frmDisks, the disks window: every disk the catalogue knows, as `tunevault-cli disks` answers
// (name, songs, their total size, the newest file date, connected now, where mounted), read
// again whenever a disk is mounted or unmounted (the mount table's mark, MountTableWatch; no
// mount is polled or waited on beyond kMountAnswerLimit). "Show songs" shows the chosen disk's
// songs in the main window as a find would, so find mode's commands work on them.

#include "catalogue/database.h"
#include "export/disklist.h"

#include <QDialog>
#include <QList>
#include <QVariant>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tv {

class MountTableWatch;

class frmDisks : public QDialog {
    Q_OBJECT
public:
    // Columns of the list.
    enum Column { ColDisk, ColSongs, ColSize, ColNewest, ColConnected, ColMounted, ColumnCount };

    // catalogue: the catalogue the list is of, as the main window has it now (nullptr: none);
    // showSongs: shows the songs of a disk, named as stored (null: the records without one).
    frmDisks(QWidget *parent, std::function<DatabasePtr()> catalogue, std::function<void(const QVariant &)> showSongs);
    ~frmDisks() override;

    // Reads the catalogue's disks and the disks mounted now again; the chosen disk stays chosen.
    void refresh();
    // "Show songs" can be used (the main window takes a find now).
    void setShowAllowed(bool allowed);
    // Shows the songs of the chosen disk.
    void cmdShowSongs_Click();

    QTreeWidget *list() const { return m_list; }
    QPushButton *showButton() const { return m_show; }
    // Why the list could not be read; empty when it was.
    QString failure() const;
    const QList<DiskAnswer> &answers() const { return m_answers; }
    // Chooses the disk of that name (as stored); false when the list has none.
    bool choose(const QVariant &name);

signals:
    // The list was read again.
    void refreshed();

private:
    void showButtonFollows();

    std::function<DatabasePtr()> m_catalogue;
    std::function<void(const QVariant &)> m_showSongs;
    QList<DiskAnswer> m_answers;
    QTreeWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_show = nullptr;
    MountTableWatch *m_watch = nullptr;
    bool m_showAllowed = true;
};

}  // namespace tv
