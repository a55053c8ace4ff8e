/*
 * Forms the base of modal single-record editors, and the subclass supplies Save. Every way out
 * goes through FormCloseQuery or an explicit button. Each one first takes focus away from a child
 * widget, so a pending edit ends before the record's modified state is read.
 */
#include "forms/record_editor.h"

#include "app/core/messages.h"
#include "data/dataset.h"

#include <QApplication>

namespace mero {

TRecordEditor::TRecordEditor(Dataset* record, QWidget* parent) : QDialog(parent), m_record(record) {}

void TRecordEditor::commitTyping() {
    // Only a focused widget inside this dialog loses focus, and focus elsewhere in the application
    // is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

void TRecordEditor::BtnOKClick() {
    commitTyping();
    if (Save())
        done(QDialog::Accepted);
}

void TRecordEditor::BtnCancelClick() {
    if (m_record->isEditing())
        m_record->cancel();
    done(QDialog::Rejected);
}

bool TRecordEditor::FormCloseQuery() {
    commitTyping();
    // An unmodified record closes as Rejected without a question.
    if (!m_record->isModified()) {
        setResult(QDialog::Rejected);
        return true;
    }
    switch (TMessages::Confirm(QStringLiteral("Přejete si uložit provedené změny?"))) {
    case ConfirmResult::Yes:
        if (!Save())
            return false;
        setResult(QDialog::Accepted);
        return true;
    case ConfirmResult::No:
        m_record->cancel();
        setResult(QDialog::Rejected);
        return true;
    // Choosing Cancel returns false, so the dialog stays open.
    case ConfirmResult::Cancel:
        break;
    }
    return false;
}

void TRecordEditor::FormShortCut() {
    reject();
}

void TRecordEditor::reject() {
    // The close query sets the result, so Esc after a successful "yes" still closes as Accepted.
    if (FormCloseQuery())
        done(result());
}

} // namespace mero
