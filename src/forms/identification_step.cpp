/*
 * Puts a lazily created identification form behind step 1 of the main window. Three callbacks
 * share one QPointer through a shared_ptr, and it is null until the first show. If the form is
 * destroyed, the pointer clears and the next show creates a new one. Until a form exists, the save
 * and close-query callbacks report success.
 */
#include "forms/identification_step.h"

#include "app/editor_conventions.h"
#include "app/form_main.h"
#include "forms/form_identifikace.h"

#include <QPointer>

#include <memory>

namespace mero {

void InstallIdentificationStep(TFormMain& form, TData& data) {
    auto window = std::make_shared<QPointer<TFormIdentifikace>>();
    TFormMain* main = &form;
    form.setShowStepWindow(1, [main, &data, window] {
        if (!*window) {
            TFormIdentifikace* created = nullptr;
            TForms::CreateChild(created, data);
            // If CreateChild did not give the form a parent, it becomes a top-level window owned
            // by the main window, so it is destroyed with it.
            if (!created->parentWidget())
                created->setParent(main, Qt::Window); // no client area: a window of its own, owned
            *window = created;
            // Saving from the form moves the main window on to step 2.
            created->setSaveRequested([main] { main->ShowStep(2); });
        }
        (*window)->Show();
    });
    // This is true when step 1 was never shown, so leaving it then never blocks.
    form.setSaveIdentification([window] { return *window ? (*window)->SaveIdentification() : true; });
    form.setIdentificationCloseQuery([window] { return *window ? (*window)->CloseQuery() : true; });
}

TFormIdentifikace* IdentificationForm(const TFormMain& form) {
    return form.findChild<TFormIdentifikace*>(QStringLiteral("TFormIdentifikace"));
}

} // namespace mero
