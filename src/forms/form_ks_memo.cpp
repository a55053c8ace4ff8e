/*
 * Opens the KS note in a modal dialog whose memo editor is bound straight to the MEMO field of the
 * KS row, so typing changes that row in place and the result code only tells how the window
 * closed.
 */
#include "forms/form_ks_memo.h"
#include "ui_form_ks_memo.h"

#include "app/editor_conventions.h"
#include "data/data_module.h"

#include <QCloseEvent>

namespace mero {

TFormKSMemo::TFormKSMemo(TData& data, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormKSMemo>()) {
    ui->setupUi(this);
    ui->DBMemo->bind(data.TblKS, QStringLiteral("MEMO"));
    ui->DBMemo->setAccessibleName(windowTitle());
    TForms::PrepareEditors(this, false);
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TFormKSMemo::~TFormKSMemo() = default;

int TFormKSMemo::EditNotes(TData& data, QWidget* parent) {
    TFormKSMemo window(data, parent);
    return window.exec();
}

// done sets the result directly, so Esc never reaches QDialog's own reject and never yields
// Rejected.
void TFormKSMemo::reject() {
    done(QDialog::Accepted);
}

void TFormKSMemo::closeEvent(QCloseEvent* event) {
    done(QDialog::Rejected);
    event->accept();
}

} // namespace mero
