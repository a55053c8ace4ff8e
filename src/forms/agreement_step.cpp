/*
 * Connects step 2 of the main window to the agreement list. The two callbacks share one guarded
 * pointer to the list window: refreshing re-reads the open list, or the EPKS table before the list
 * exists, and showing creates the list once and then shows it on each entry.
 */
#include "forms/agreement_step.h"

#include "app/editor_conventions.h"
#include "app/form_main.h"
#include "data/data_module.h"
#include "forms/form_epks.h"

#include <QPointer>

#include <memory>

namespace mero {

void InstallAgreementStep(TFormMain& form, TData& data) {
    // Shared by both lambdas. QPointer turns null when the list window is destroyed, so the next
    // entry to the step creates it anew.
    auto window = std::make_shared<QPointer<TFormEPKS>>();
    TFormMain* main = &form;
    form.setRefreshAgreements([&data, window] {
        if (*window) {
            (*window)->RefreshList();
        } else if (data.TblEPKS && data.TblEPKS->isActive()) {
            data.TblEPKS->refresh();
        }
    });
    form.setShowStepWindow(2, [main, &data, window] {
        if (!*window) {
            TFormEPKS* created = nullptr;
            TForms::CreateChild(created, data);
            if (!created->parentWidget())
                created->setParent(main, Qt::Window); // no client area: a window of its own, owned
            *window = created;
        }
        (*window)->Show();
    });
}

TFormEPKS* AgreementList(const TFormMain& form) {
    return form.findChild<TFormEPKS*>(QStringLiteral("TFormEPKS"));
}

} // namespace mero
