/*
 * Hands step 3 of the main window a callback that opens the sending form with the program's
 * database and the processor's address.
 */
#include "transfer/ui/sending_step.h"

#include "app/form_main.h"
#include "data/data_module.h"
#include "transfer/email_settings.h"
#include "transfer/mail_program.h"
#include "transfer/ui/form_odeslat.h"

#include <memory>

namespace mero {

void InstallSendingStep(TFormMain& form, TData& data) {
    TMailProgram::RemoveLeftovers();
    // Shared, so each run of the callback reuses the form pointer that Show stores on the first
    // visit.
    auto window = std::make_shared<TFormOdeslat*>(nullptr);
    TData* module = &data;
    form.setShowStepWindow(3, [window, module] {
        TFormOdeslat::Show(*window, module->DataBase, ProcessorAddress(module->settingsSource()));
    });
}

} // namespace mero
