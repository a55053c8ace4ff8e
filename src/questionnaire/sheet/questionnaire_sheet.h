#pragma once

// The questionnaire sheets: the modal, tabbed editor of one agreement's contents, built from the
// questionnaire description. One class does all four variants; the four named classes fix the variant.

#include <QDialog>
#include <QPointer>
#include <QString>

class QTabWidget;
class QScrollArea;

namespace mero {

class TData;
struct Variant;

class TQuestionnaireSheet;

// Opens the sheet of the subject type (ID_TYPSUBJ 1 to 4) on the data module's current position (the
// registration row of TblEPKS and the ten questionnaire rows of the agreement), modally; returns the
// window's modal result when it has closed (1 saved or closed, 2 discarded or Esc). Other subject
// types open nothing and return 0.
int OpenQuestionnaireSheet(TData& data, int subjectType, QWidget* parent = nullptr);

// The sheet open at the moment (at most one exists), for tests and the main window; nullptr when none.
TQuestionnaireSheet* CurrentQuestionnaireSheet();

} // namespace mero
