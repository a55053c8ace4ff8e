#pragma once

// The printed questionnaire forms ReportEPKS01 to ReportEPKS04: the questionnaire of one agreement on
// A4 paper, rendered from the questionnaire description of its variant with the answers read from the
// questionnaire tables at their current rows and the identification texts from the report variables.

#include "questionnaire/questionnaire_description.h"
#include "reports/report_document.h"

#include <functional>

namespace mero {

class Field;
class TData;

// The field that holds a column's answer, or nullptr when there is none.
using AnswerSource = std::function<const Field*(const ColumnRef& column)>;

// The form of a variant: answers from the source, identification texts from the report variables
// (ReportVariables), the year in the survey line.
ReportDocument QuestionnaireForm(const Variant& variant, const AnswerSource& answers, int year);

// ReportEPKS01 to ReportEPKS04 of the data module's current agreement: the ten questionnaire tables at
// their current rows (LocateAgreement), the year of the current registration, the report variables as
// SetReportVariables left them. An empty document for a variant other than 1 to 4.
ReportDocument ReportEPKS(TData& data, int variant);

// How the forms print an answer: yes/no as "ANO"/"NE", dates as dd.mm.yyyy, numbers as the user reads
// them ("12,5"), texts as they are; an unanswered column prints nothing.
QString PrintedAnswer(const Field* field);

} // namespace mero
