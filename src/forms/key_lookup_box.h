#pragma once

// A fixed-list lookup over one of the data module's list views (union organisations, employers): the
// box shows the chosen record's name, its drop-down the view's columns, and its value is the record's
// key text. No free text; rows of another installation are drawn in silver.

#include <QComboBox>
#include <QVariant>

class QStandardItemModel;
class QTableView;

namespace mero {

struct ListView;
class TData;

class TKeyLookupBox : public QComboBox {
    Q_OBJECT
public:
    explicit TKeyLookupBox(QWidget* parent = nullptr);

    // Fills the list from the view's dataset, in the dataset's current order; displayField is the
    // column the box shows. Nothing is chosen afterwards.
    void setListView(TData& data, const ListView& view, const QString& displayField);
    // The key text of the chosen row; a null QVariant when none is chosen.
    QVariant keyText() const;
    // Chooses the row of the key text; an unknown or null key chooses none.
    void setKeyText(const QVariant& keyText);
    // The key text of the first row of the list (null when the list is empty).
    QVariant firstKeyText() const;

Q_SIGNALS:
    void keyTextChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStandardItemModel* m_model;
    QTableView* m_view;
};

} // namespace mero
