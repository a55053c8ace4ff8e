#pragma once

// Small pieces the registration forms share: accessible names taken from the labels, the lookups of
// the code lists, and the error report of a save that failed.

#include <QString>
#include <QStringList>

#include <exception>

class QWidget;

namespace mero {

class Dataset;
class DbLookupComboBox;

// Gives every control that a label names (its buddy) the label's text as its accessible name, without
// the mnemonic marker and a trailing colon; a control followed by a red star ("Star" + its name) is
// described as required.
void NameControlsByLabels(QWidget* form);

// A lookup into a code list: the box shows displayField, the drop-down the columns, captioned "Kód"
// and "Název" (the code column first).
void SetUpCodeLookup(DbLookupComboBox* box, Dataset* list, const QString& listKey,
                     const QString& displayField, const QString& codeField = QString());

// Reports what a failed post threw: the data module's rule messages have been shown already (silent
// abort); anything else is shown with its text.
void ReportFailure(const std::exception& e);

// The employer's "Člen svazu zaměstnavatelů" rule, shared by the identification and the employer
// editor. A click on the box: unchecked, it clears the association of the edited employer row; then the
// lookup follows. The association lookup is available only while the employer is a member.
void MembershipBoxClicked(Dataset* employer, bool checked, DbLookupComboBox* association);
void UpdateAssociationLookup(Dataset* employer, DbLookupComboBox* association);

} // namespace mero
