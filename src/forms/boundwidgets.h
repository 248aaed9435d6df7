#pragma once
// Data-bound widgets of the forms: each is a BoundControl of its window's data source. A
// widget keeps its field in DataField and, in find mode, in Tag (DataField then empty).

#include "catalogue/datasource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

class QAbstractButton;
class QAction;

namespace tv {

// Common part of every bound widget: DataField, Tag, DataChanged, Locked.
class BoundBase : public BoundControl {
public:
    QString DataField() const override { return m_dataField; }
    void setDataField(const QString &field) override { m_dataField = field; }
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    bool DataChanged() const override { return m_changed; }
    void setDataChanged(bool changed) override { m_changed = changed; }

protected:
    QString m_dataField;
    QString m_tag;
    bool m_changed = false;
};

// txtFields(i): one line (QLineEdit) or several lines (multiLine) with a maximum length.
class DataTextBox;
// chkFields(i): a check box with a third, greyed state for find mode.
class DataCheckBox;
// cboFields(i): a lookup list fed by a lookup data source (RowSource), showing ListField and
// storing BoundColumn into DataField.
class DataLookupList;
// lblFieldsCount(i): a label bound to a field.
class DataLabel;

// Makes a button follow an action (text, enabled, visible) and trigger it when clicked.
void bindButton(QAbstractButton *button, QAction *action);

}  // namespace tv
