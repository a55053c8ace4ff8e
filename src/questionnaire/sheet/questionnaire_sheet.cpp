#include "questionnaire/sheet/questionnaire_sheet.h"

namespace mero {

// First cut of the entry point, so that callers link; the sheet itself is being built.
int OpenQuestionnaireSheet(TData&, int, QWidget*) {
    return 0;
}

TQuestionnaireSheet* CurrentQuestionnaireSheet() {
    return nullptr;
}

} // namespace mero
