#pragma once

// The pickers of the four internal code lists of a union: a grid of the list that can be edited in
// place, "Vybrat" and "Zrušit". Each picker is made at its first use and kept, with its size and
// position, for later openings.

#include <QDialog>

#include <memory>

namespace Ui {
class TFormCodeListPick;
}

namespace mero {

class DataGrid;
class Dataset;
class TData;

class TFormCodeListPick : public QDialog {
    Q_OBJECT
public:
    ~TFormCodeListPick() override;

    Dataset* list() const { return m_list; }
    DataGrid* grid() const;
    // Whether the list has a change that "Vybrat" saves: the current row has unsaved changes (first-level
    // sectors), or the list is in edit mode, not insert mode (the other lists).
    virtual bool HasPendingChange() const;

    void FormCreate();

protected:
    TFormCodeListPick(Dataset* list, const QString& className, const QString& caption,
                      const QString& codeField, QWidget* parent);

private:
    Dataset* m_list;
    QString m_codeField;
    std::unique_ptr<Ui::TFormCodeListPick> ui;
};

class TFormODVINTER1Edit : public TFormCodeListPick {
    Q_OBJECT
public:
    explicit TFormODVINTER1Edit(TData& data, QWidget* parent = nullptr);
    bool HasPendingChange() const override;
};

class TFormODVINTER2Edit : public TFormCodeListPick {
    Q_OBJECT
public:
    explicit TFormODVINTER2Edit(TData& data, QWidget* parent = nullptr);
};

class TFormREGINTEREdit : public TFormCodeListPick {
    Q_OBJECT
public:
    explicit TFormREGINTEREdit(TData& data, QWidget* parent = nullptr);
};

class TFormCININTEREdit : public TFormCodeListPick {
    Q_OBJECT
public:
    explicit TFormCININTEREdit(TData& data, QWidget* parent = nullptr);
};

// Opens the picker of a code list (TblODVINTER1, TblODVINTER2, TblREGINTER or TblCININTER) modally and
// returns its result; the chosen row is the list's current row afterwards. After "Vybrat" a pending
// change of the list is saved (a change that cannot be saved is reported and the picker stays open);
// in every other case it is cancelled.
int PickCodeListRow(TData& data, Dataset* list);

// The picker of a list once it has been used; nullptr before.
TFormCodeListPick* CodeListPicker(Dataset* list);

} // namespace mero
