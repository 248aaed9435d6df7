#pragma once
// Data-bound widgets of the forms: each is a BoundControl of its window's data source. A
// widget keeps its field in DataField and, in find mode, in Tag (DataField then empty).
//
// The window creates the widgets, sets their DataField (and for a lookup list its row
// source), and hands them to the DataForm in control order; the DataForm registers them with
// the data source and hooks the input checks and change notifications into them.

#include "catalogue/datasource.h"
#include "formcolours.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <functional>

class QAbstractButton;
class QAction;
class QToolButton;

namespace tv {

// Common part of every bound widget: DataField, Tag, DataChanged, the control-array index and
// the background colour.
class BoundBase : public BoundControl {
public:
    QString DataField() const override { return m_dataField; }
    void setDataField(const QString &field) override { m_dataField = field; }
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    bool DataChanged() const override { return m_changed; }
    void setDataChanged(bool changed) override { m_changed = changed; }
    // The field the control stands for: its bound field name, else its Tag; empty: none.
    QString fieldName() const { return m_dataField.isEmpty() ? m_tag : m_dataField; }

    // Index in its control array (txtFields(i), cboFields(i), ...); -1 when none.
    int Index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

    // The line the status bar shows while the pointer rests on the control; empty: none.
    QString statusHint() const { return m_statusHint; }
    void setStatusHint(const QString &hint) { m_statusHint = hint; }
    // The widget the pointer moves over for the hint.
    virtual QWidget *hintWidget() { return widget(); }

    // The widget itself.
    virtual QWidget *widget() = 0;
    // The system colour of the input area (formcolours.h), shown in the colours the
    // application palette gives it, with a legible text in every state (enabled, locked or
    // disabled).
    SystemColour BackColor() const { return m_backColor; }
    void setBackColor(SystemColour color);
    // Empties the shown value as the program does (find mode): no user change, no Change.
    virtual void clearValue() = 0;

    // ---- What the data form asks of each bound widget ----

    // The record states a widget with a field shows: Browse while records are only looked at,
    // Edit while a record is added or edited and while find mode takes search values.
    enum class State { Browse, Edit };
    // Edit enables the widget for input; Browse disables it (a text box that stays readable
    // while browsing, MultiLine, is enabled and locked instead).
    virtual void setState(State state);
    // The colour of the input area in a state: the window background to type in, the
    // inactive border to look at.
    static SystemColour stateColour(State state);
    // The widget takes the record colour of the form (its colour for a set with records or
    // an empty one) as well as its state's: text boxes do.
    virtual bool takesFormColour() const { return false; }
    // The widget takes input: a value to edit and a search value in find mode. A label only
    // shows its value.
    virtual bool takesInput() const { return true; }
    // The clause its search value adds to a find's criteria text ("[Field] ... And ", the
    // field its Tag), empty when it asks nothing; records is the form's record set, for the
    // field's type. Throws TvError for a value the field cannot be compared with.
    virtual QString criteriaClause(const Recordset *records) const = 0;
    // The engine type of its field, for a widget that shows and stores values by it; true
    // when the type changed.
    virtual bool takeFieldType(int type)
    {
        (void)type;
        return false;
    }

    // The form's handlers for what the user does. Each widget calls those it has reasons
    // for: a change of the value (typing, a click on the check box), a choice in a list, a
    // typed key to check (its code back, or 0 to drop the key), the focus left with a changed
    // text. The connections end with context.
    struct InputHooks {
        std::function<void()> changed;
        std::function<void()> chosen;
        std::function<int(BoundBase *control, int keyAscii)> keyFilter;
        std::function<void(BoundBase *control, const QString &text)> lostFocus;
    };
    virtual void hookInput(QObject *context, const InputHooks &hooks) = 0;
    // The handlers of hookInput that outlive their context's connections are dropped.
    virtual void unhookInput() {}

protected:
    // The widgets whose colours show BackColor.
    virtual QList<QWidget *> colouredWidgets() { return {widget()}; }
    // The palette roles that take the background and the text colour.
    virtual QList<QPalette::ColorRole> backgroundRoles() const { return {QPalette::Base}; }
    virtual QList<QPalette::ColorRole> textRoles() const { return {QPalette::Text}; }
    // The colour a background role takes for the role's background and text colours.
    virtual QColor roleBackground(QPalette::ColorRole role, const QColor &background, const QColor &text) const
    {
        (void)role;
        (void)text;
        return background;
    }
    // Puts the colours of BackColor into the coloured widgets' palettes.
    void applyBackColor();
    // The widgets' event handling calls this: a change of palette resolves the colours again.
    void followPalette(const QEvent *event);

    QString m_dataField;
    QString m_tag;
    bool m_changed = false;
    int m_index = -1;
    QString m_statusHint;
    SystemColour m_backColor = SystemColour::WindowBackground;
    bool m_applyingColours = false;
};

// txtFields(i): one line (QLineEdit) or several lines (QPlainTextEdit) with a maximum length.
//
// MultiLine is the box's behaviour in the browse state: a MultiLine box stays enabled and is
// locked there (its text can be scrolled, selected and copied), the others are disabled. It
// is true by default for a box of several lines; a one-line box may have it set as well.
//
// The box shows the field's value in the locale's form (numbers, dates and times) and gives
// back its text converted to the field's type (setFieldType), or the text itself when it
// cannot be converted (the engine then refuses it when the record is saved); an empty box
// stores null.
class DataTextBox : public QWidget, public BoundBase {
    Q_OBJECT
public:
    enum class Lines { One, Several };
    explicit DataTextBox(Lines lines = Lines::One, QWidget *parent = nullptr);
    ~DataTextBox() override;

    bool isSeveralLines() const { return m_plain != nullptr; }
    bool MultiLine() const { return m_multiLine; }
    void setMultiLine(bool multiLine) { m_multiLine = multiLine; }
    // 0: no limit. Typing and pasting stop at the limit.
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int length);
    bool Locked() const;
    void setLocked(bool locked);

    QString text() const;
    // Sets the text as the program does: not a user change, no Change signal.
    void setText(const QString &text);
    void selectAll();
    int SelStart() const;
    int SelLength() const;

    QLineEdit *lineEdit() const { return m_line; }
    QWidget *editor() const;
    QWidget *hintWidget() override { return editor(); }

    // The engine type code of the field, for display and conversion (FieldType::Text unless
    // the form sets it).
    int fieldType() const { return m_fieldType; }
    void setFieldType(int type) { m_fieldType = type; }

    // Input hooks set by the data form. The key filter gets the typed character's code and
    // returns it, or 0 to drop the key. The lost-focus handler is called when the box loses the
    // focus to another widget of the window. A menu, a popup or another window that takes the
    // focus for a moment is no leaving of the box: the handler waits for where the focus goes
    // next, and runs only when that is another widget of the box's window (not its menu bar).
    using KeyFilter = std::function<int(DataTextBox *box, int keyAscii)>;
    void setKeyFilter(KeyFilter filter) { m_keyFilter = std::move(filter); }
    using FocusHandler = std::function<void(DataTextBox *box)>;
    void setLostFocusHandler(FocusHandler handler) { m_lostFocus = std::move(handler); }

    // BoundControl
    void showValue(const QVariant &value) override;
    QVariant boundValue() const override;
    void clearValue() override;
    QWidget *widget() override { return this; }

    void setState(State state) override;
    bool takesFormColour() const override { return true; }
    QString criteriaClause(const Recordset *records) const override;
    bool takeFieldType(int type) override;
    void hookInput(QObject *context, const InputHooks &hooks) override;
    void unhookInput() override;

signals:
    // The user changed the content.
    void Change();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QList<QWidget *> colouredWidgets() override;

private:
    void userEdited();
    void clipToMaxLength();
    void checkLostFocus();
    void focusAwayForAMoment();
    void focusCameBack();

    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    bool m_multiLine = false;
    int m_maxLength = 0;
    int m_fieldType;
    bool m_programSet = false;
    KeyFilter m_keyFilter;
    FocusHandler m_lostFocus;
    QMetaObject::Connection m_awayWatch;  // while the focus is away for a moment
};

// chkFields(i): a check box with a third, greyed state for find mode. Value 0 unticked,
// 1 ticked, 2 greyed. A null field shows unticked; the greyed state stores null. Clicks go
// unticked <-> ticked; in find mode greyed -> ticked -> unticked -> greyed.
class DataCheckBox : public QCheckBox, public BoundBase {
    Q_OBJECT
public:
    explicit DataCheckBox(const QString &text = QString(), QWidget *parent = nullptr);

    int Value() const;
    // Sets the value as the program does (2 switches the third state on).
    void setValue(int value);

    void showValue(const QVariant &value) override;
    QVariant boundValue() const override;
    // The greyed state (find mode: the box adds no clause until the user sets it).
    void clearValue() override;
    QWidget *widget() override { return this; }
    // A greyed box asks nothing.
    QString criteriaClause(const Recordset *records) const override;
    void hookInput(QObject *context, const InputHooks &hooks) override;

signals:
    // The user clicked the box.
    void Change();

protected:
    void nextCheckState() override;
    bool event(QEvent *event) override;
};

// cboFields(i): a drop-down lookup list fed by a lookup data source (RowSource), showing
// ListField and storing BoundColumn into DataField. The rows are read again whenever the row
// source gets a new record set. A user's choice moves the row source to the chosen row unless
// tv::shared().bRefreshingLookups is set.
class DataLookupList : public QComboBox, public BoundBase {
    Q_OBJECT
public:
    explicit DataLookupList(QWidget *parent = nullptr);
    ~DataLookupList() override;

    DataSource *RowSource() const { return m_rowSource; }
    void setRowSource(DataSource *source);
    QString ListField() const { return m_listField; }
    void setListField(const QString &field) { m_listField = field; }
    QString BoundColumn() const { return m_boundColumn; }
    void setBoundColumn(const QString &field) { m_boundColumn = field; }

    // The shown text (empty when nothing is chosen).
    QString Text() const { return currentText(); }
    // The chosen row's bound value, null when nothing is chosen.
    QVariant BoundText() const;
    // Reads the rows of the row source's record set again and shows the value last fed.
    void reloadRows();

    void showValue(const QVariant &value) override;
    QVariant boundValue() const override;
    void clearValue() override;
    QWidget *widget() override { return this; }
    // The song's field equal to the bound value of the row whose list field is the text
    // shown; a text not in the list asks nothing.
    QString criteriaClause(const Recordset *records) const override;
    void hookInput(QObject *context, const InputHooks &hooks) override;

signals:
    // The user chose an entry (cboFields_Click).
    void Click();

protected:
    bool event(QEvent *event) override;
    // The closed list shows its entry on the button face.
    QList<QPalette::ColorRole> backgroundRoles() const override { return {QPalette::Base, QPalette::Button}; }
    QList<QPalette::ColorRole> textRoles() const override { return {QPalette::Text, QPalette::ButtonText}; }
    // The button face is drawn shaded (a gradient), enabled or not: its text stays legible on
    // the lightest and the darkest of it.
    QColor roleBackground(QPalette::ColorRole role, const QColor &background, const QColor &text) const override;

private:
    void chosenChanged(int index);
    void selectBound(const QVariant &value);

    DataSource *m_rowSource = nullptr;
    QString m_listField;
    QString m_boundColumn;
    QVariant m_fedValue;
    bool m_loading = false;
    QMetaObject::Connection m_rowConnection;
};

// lblFieldsCount(i): a label bound to a field.
class DataLabel : public QLabel, public BoundBase {
    Q_OBJECT
public:
    explicit DataLabel(QWidget *parent = nullptr);
    void showValue(const QVariant &value) override;
    QVariant boundValue() const override;
    void clearValue() override;
    QWidget *widget() override { return this; }
    bool takesInput() const override { return false; }
    QString criteriaClause(const Recordset *records) const override;
    void hookInput(QObject *context, const InputHooks &hooks) override;

private:
    QVariant m_value;
};

// The record navigator of a data source: first, previous, next and last record buttons and
// the data source's caption (the status text); switched off with the data source.
class DataNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DataNavigator(QWidget *parent = nullptr);
    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    QString captionText() const;
    QToolButton *button(int action) const;  // ValidateAction::MoveFirst .. MoveLast

private:
    void follow();

    DataSource *m_source = nullptr;
    QLabel *m_caption;
    QToolButton *m_buttons[4];
    QList<QMetaObject::Connection> m_connections;
};

// A read-only list view grid on a data source (over the catalogue's RecordsetModel): one
// column per field, rows read lazily through the record set, the current row following the data source's current record and a
// clicked row becoming the current record. It never changes data.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        QString field;
        bool visible = true;
        bool rightAligned = false;
        // Text shown for a value; empty function: the grid model's form (yes/no fields as
        // "Yes"/"No", dates in the locale's short form).
        std::function<QString(const QVariant &)> format;
    };
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;
    void setDataSource(DataSource *source, const QList<Column> &columns);
    DataSource *dataSource() const;
    const QList<Column> &columns() const;
    // The text shown in a cell.
    QString cellText(int row, int column) const;
    // The leftmost column shown (-1: none).
    int firstShownColumn() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Private;
    Private *d;
};

// Makes a button follow an action (text, enabled and, with followVisible, visible) and
// trigger it when clicked.
void bindButton(QAbstractButton *button, QAction *action, bool followVisible = true);

}  // namespace tv
