/*
 * A read-only combo box lists the rows of a data-module list view. Each row is a
 * QStandardItemModel row. Column 0 holds the display field and also carries the record key under
 * KeyRole. The view's visible columns follow it. setListView rebuilds the whole model and leaves
 * nothing chosen. keyText and setKeyText then translate between the chosen row and its key,
 * comparing keys as strings. A change of current index is forwarded as keyTextChanged.
 */
#include "forms/key_lookup_box.h"

#include "app/db_widgets.h"

#include "data/data_module.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>

namespace mero {

namespace {

// This is the item data role on column 0 that stores the row's key value, separate from its shown
// text.
constexpr int KeyRole = Qt::UserRole + 1;

} // namespace

TKeyLookupBox::TKeyLookupBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    m_view = NewLookupListView(this);
    setView(m_view);
    setMaxVisibleItems(12);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(20);
    // Every change of the chosen row, including one made by setKeyText, is reported as
    // keyTextChanged.
    connect(this, &QComboBox::currentIndexChanged, this, &TKeyLookupBox::keyTextChanged);
}

void TKeyLookupBox::setListView(TData& data, const ListView& view, const QString& displayField) {
    // The blocker suppresses the index-change signals that clearing and refilling the model would
    // raise.
    const QSignalBlocker blocker(this);
    m_model->clear();
    Dataset* list = view.dataset;
    if (!list || !list->isActive()) {
        setCurrentIndex(-1);
        Q_EMIT keyTextChanged();
        return;
    }
    // The shown name first (the box displays model column 0), then the view's visible columns.
    QList<int> columns;
    QStringList captions;
    const Field* display = list->findField(displayField);
    // A display or column field missing from the dataset gets index -1, and its cells are left
    // empty.
    columns << (display ? display->index() : -1);
    captions << QString();
    for (const ListView::Column& c : view.columns) {
        if (!c.visible)
            continue;
        const Field* f = list->findField(c.fieldName);
        columns << (f ? f->index() : -1);
        captions << c.caption;
    }
    const Field* key = list->findField(view.keyFieldName);
    m_model->setColumnCount(int(columns.size()));
    m_model->setHorizontalHeaderLabels(captions);
    const int rows = list->recordCount();
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem*> items;
        // Rows that IsForeignRow reports for this view are drawn in grey in every column.
        const bool foreign = data.IsForeignRow(view, r);
        for (int c : columns) {
            const QVariant v = c >= 0 ? list->valueAt(r, c) : QVariant();
            auto* item = new QStandardItem(v.isNull() ? QString() : v.toString());
            if (foreign)
                item->setForeground(QColor(128, 128, 128));
            items << item;
        }
        // A missing key field stores a null key, so keyText later returns null for every row.
        items.first()->setData(key ? list->valueAt(r, key->index()) : QVariant(), KeyRole);
        m_model->appendRow(items);
    }
    setModelColumn(0);
    // Column 0 repeats the name already shown in the box, so the drop-down hides it unless it is
    // the only column.
    m_view->setColumnHidden(0, m_model->columnCount() > 1);
    m_view->resizeColumnsToContents();
    int width = 0;
    for (int c = 1; c < m_model->columnCount(); ++c)
        width += m_view->columnWidth(c);
    // The drop-down is as wide as the visible columns plus 24 pixels, capped at 700. For example,
    // columns of 200 and 150 give 374, while 500 and 400 give 700.
    m_view->setMinimumWidth(qMin(width + 24, 700));
    setCurrentIndex(-1);
    Q_EMIT keyTextChanged();
}

QVariant TKeyLookupBox::keyText() const {
    const int row = currentIndex();
    if (row < 0 || row >= m_model->rowCount())
        return QVariant();
    const QVariant key = m_model->item(row, 0)->data(KeyRole);
    // An empty key string is treated the same as no choice.
    return key.isNull() || key.toString().isEmpty() ? QVariant() : key;
}

void TKeyLookupBox::setKeyText(const QVariant& keyText) {
    int found = -1;
    // An invalid or null key, or one that matches no row, chooses index -1. Otherwise the first
    // row whose key string is equal wins.
    if (keyText.isValid() && !keyText.isNull()) {
        const QString wanted = keyText.toString();
        for (int r = 0; r < m_model->rowCount() && found < 0; ++r)
            if (m_model->item(r, 0)->data(KeyRole).toString() == wanted)
                found = r;
    }
    setCurrentIndex(found);
}

QVariant TKeyLookupBox::firstKeyText() const {
    return m_model->rowCount() > 0 ? m_model->item(0, 0)->data(KeyRole) : QVariant();
}

void TKeyLookupBox::keyPressEvent(QKeyEvent* event) {
    // F4 opens the list as in the other lookups; Delete never clears a fixed choice.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
        showPopup();
        return;
    }
    // Accepting the event keeps the parent from acting on these keys as well.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace mero
