#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TFormKSMemo;
}

namespace mero {

class TData;

// The notes window "Poznámky": the agreement's free-text note KS.MEMO, edited in the KS row in place.
// It neither saves nor cancels: the questionnaire sheet does that with the rest of the agreement.
class TFormKSMemo : public QDialog {
    Q_OBJECT
public:
    explicit TFormKSMemo(TData& data, QWidget* parent = nullptr);
    ~TFormKSMemo() override;

    // Opens the window modally; OK for "OK" and Esc, Cancel for the close box.
    static int EditNotes(TData& data, QWidget* parent = nullptr);

    // Esc closes with OK.
    void reject() override;

protected:
    // The close box closes with Cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TFormKSMemo> ui;
};

} // namespace mero
