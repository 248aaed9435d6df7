#include "lookupeditors.h"

#include "app/busypointer.h"
#include "app/errorbox.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv {


LookupEditor::LookupEditor(FormKind kind, QWidget *parent, std::function<QString()> databaseName,
                           std::function<void()> backFromSubForm)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_kind(kind), m_back(std::move(backFromSubForm))
{
    const bool style = kind == FormKind::StyleEditor;
    setWindowTitle(style ? QStringLiteral("tuneVAULT32 Style") : QStringLiteral("tuneVAULT32 Class"));
    setModal(true);

    m_source = new DataSource(this);
    m_source->setObjectName(style ? QStringLiteral("datqryStyle") : QStringLiteral("datqryClass"));

    // the record commands
    FormCommands k;
    auto make = [this](const QString &text, const char *name) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    k.cmdAdd = make(QStringLiteral("&New"), "cmdAdd");
    k.cmdEdit = make(QStringLiteral("&Edit"), "cmdEdit");
    k.cmdUpdate = make(QStringLiteral("&Save"), "cmdUpdate");
    k.cmdIgnore = make(QStringLiteral("&Cancel"), "cmdIgnore");
    k.cmdDelete = make(QStringLiteral("&Delete"), "cmdDelete");
    k.cmdRefresh = make(QStringLiteral("&Refresh"), "cmdRefresh");
    k.cmdCancel = make(QStringLiteral("&Back"), "cmdCancel");
    k.cmdSearchEnter = make(style ? QStringLiteral("Find &activate") : QStringLiteral("Suchen &aktivieren"), "cmdSearchEnter");
    k.cmdSearch = make(style ? QStringLiteral("&Find") : QStringLiteral("&Suchen"), "cmdSearch");
    k.cmdSearchExit = make(style ? QStringLiteral("Find cancel") : QStringLiteral("Suchen aufheben"), "cmdSearchExit");

    auto button = [this](QAction *a, bool followVisible = true) {
        auto *b = new QPushButton(this);
        b->setObjectName(a->objectName());
        b->setAutoDefault(false);
        bindButton(b, a, followVisible);
        m_buttons << b;
        return b;
    };

    // the single view: the name, and the find buttons in a column at the right
    auto *single = new QWidget(this);
    auto *grid = new QGridLayout(single);
    auto *caption = new QLabel(style ? QStringLiteral("Style:") : QStringLiteral("Class:"), single);
    m_txt = new DataTextBox(DataTextBox::Lines::One, single);
    m_txt->setObjectName(QStringLiteral("txtFields1"));
    m_txt->setIndex(1);
    m_txt->setDataField(style ? QStringLiteral("STYLE") : QStringLiteral("CLASS"));
    m_txt->setMaxLength(50);
    m_txt->setMinimumWidth(260);
    caption->setBuddy(m_txt);
    grid->addWidget(caption, 0, 0);
    grid->addWidget(m_txt, 1, 0);
    QList<QWidget *> controls{m_txt};
    if (!style) {
        auto *idCaption = new QLabel(QStringLiteral("ID:"), single);
        m_idLabel = new DataLabel(single);
        m_idLabel->setObjectName(QStringLiteral("lblFieldsCount0"));
        m_idLabel->setIndex(0);
        m_idLabel->setDataField(QStringLiteral("ID"));
        idCaption->hide();
        m_idLabel->hide();
        grid->addWidget(idCaption, 2, 0);
        grid->addWidget(m_idLabel, 3, 0);
        controls << m_idLabel;
    }
    auto *findColumn = new QVBoxLayout;
    for (QAction *a : {k.cmdSearchEnter, k.cmdSearch, k.cmdSearchExit}) {
        QPushButton *b = button(a, style);
        b->setParent(single);
        findColumn->addWidget(b);
        if (!style)
            b->hide();   // the Class editor offers no find mode
    }
    findColumn->addStretch();
    grid->addLayout(findColumn, 0, 1, 4, 1);
    grid->setRowStretch(4, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    QWidget *firstField = m_txt;
    if (style) {
        m_tabs = new QTabWidget(this);
        m_tabs->setObjectName(QStringLiteral("tabAnsicht"));
        m_tabs->addTab(single, QStringLiteral("Single View"));
        m_grid = new DataGrid(this);
        m_grid->setObjectName(QStringLiteral("grdTable"));
        m_grid->setDataSource(m_source, {{QStringLiteral("STYLE"), QStringLiteral("STYLE"), true, false, {}},
                                         {QStringLiteral("ID"), QStringLiteral("ID"), true, true, {}}});
        m_grid->setMinimumSize(360, 200);
        m_tabs->addTab(m_grid, QStringLiteral("List View"));
        outer->addWidget(m_tabs);
    } else {
        outer->addWidget(single);
    }

    // New, Edit, Save, Cancel, Delete, Refresh from the left, Back at the right
    auto *row = new QHBoxLayout;
    for (QAction *a : {k.cmdAdd, k.cmdEdit, k.cmdUpdate, k.cmdIgnore, k.cmdDelete, k.cmdRefresh})
        row->addWidget(button(a));
    row->addStretch();
    row->addWidget(button(k.cmdCancel));
    outer->addLayout(row);

    m_nav = new DataNavigator(this);
    m_nav->setDataSource(m_source);
    outer->addWidget(m_nav);

    DataFormConfig config;
    config.kind = kind;
    config.window = this;
    config.dataSource = m_source;
    config.recordSource = style ? QStringLiteral("qryStyle") : QStringLiteral("qryClass");
    config.controls = controls;
    config.firstField = firstField;
    config.tabs = m_tabs;
    config.listViewTab = 1;
    config.grid = m_grid;
    config.commands = k;
    config.host = this;
    config.databaseName = std::move(databaseName);
    m_form = std::make_unique<DataForm>(std::move(config), this);
}

LookupEditor::~LookupEditor()
{
    m_form.reset();
    if (m_grid)
        m_grid->setDataSource(nullptr, {});
    m_nav->setDataSource(nullptr);
}

bool LookupEditor::Form_Load()
{
    m_unloaded = false;
    bool loaded = false;
    {
        BusyPointer busy;
        runWithErrorBox(kOops, QStringLiteral("Form_Load"), [&] {
            m_form->p_RefreshData();
            if (m_source->DatabaseName().isEmpty())
                return;   // the user gave up choosing the catalogue: the window closes again
            m_form->p_CheckDataForm();
            loaded = true;
        });
    }
    if (!loaded && m_source->DatabaseName().isEmpty()) {
        m_unloaded = true;   // nothing was opened, nothing to give back
        QDialog::done(QDialog::Rejected);
        return false;
    }
    return true;
}

int LookupEditor::showModal()
{
    if (!Form_Load())
        return QDialog::Rejected;
    return exec();
}

QPushButton *LookupEditor::button(const QString &name) const
{
    for (QPushButton *b : m_buttons) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

void LookupEditor::closeForm() { close(); }

void LookupEditor::reject() { close(); }

void LookupEditor::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded) {
        if (!m_form->queryClose()) {
            event->ignore();
            return;
        }
        m_unloaded = true;
        // the main window's lists show what was changed here
        if (m_back)
            m_back();
    }
    event->accept();
    QDialog::done(QDialog::Rejected);
}

frmqryStyle::frmqryStyle(QWidget *parent, std::function<QString()> databaseName, std::function<void()> backFromSubForm)
    : LookupEditor(FormKind::StyleEditor, parent, std::move(databaseName), std::move(backFromSubForm))
{
    setObjectName(QStringLiteral("frmqryStyle"));
}

frmqryClass::frmqryClass(QWidget *parent, std::function<QString()> databaseName, std::function<void()> backFromSubForm)
    : LookupEditor(FormKind::ClassEditor, parent, std::move(databaseName), std::move(backFromSubForm))
{
    setObjectName(QStringLiteral("frmqryClass"));
}

}  // namespace tv
