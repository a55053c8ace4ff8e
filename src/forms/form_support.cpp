/*
 * Helpers shared by the registration editors: accessible names from labels, captions and columns
 * of code-list lookups, the save-failure report, and the rule linking the employer's membership
 * box to its association lookup.
 */
#include "forms/form_support.h"

#include "app/core/messages.h"
#include "app/db_widgets.h"
#include "data/dataset.h"
#include "data/errors.h"

#include <QLabel>
#include <QWidget>

namespace mero {

void NameControlsByLabels(QWidget* form) {
    const auto labels = form->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        QWidget* buddy = label->buddy();
        if (!buddy)
            continue;
        QString text = label->text();
        // For the label "&Název:" the name becomes "Název": the ampersand is removed, the text
        // trimmed and one trailing colon chopped.
        text.remove(QLatin1Char('&'));
        text = text.trimmed();
        if (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        buddy->setAccessibleName(text);
    }
    // The red stars: the control they follow is a required one.
    const QString required = QStringLiteral("povinná položka");
    for (QLabel* label : labels) {
        const QString name = label->objectName();
        if (!name.startsWith(QLatin1String("Star")))
            continue;
        label->setAccessibleName(required);
        // A star label named "StarICO" marks the child named "ICO", since mid(4) drops the prefix;
        // with no such child only the star is described.
        if (auto* control = form->findChild<QWidget*>(name.mid(4)))
            control->setAccessibleDescription(required);
    }
}

void SetUpCodeLookup(DbLookupComboBox* box, Dataset* list, const QString& listKey,
                     const QString& displayField, const QString& codeField) {
    QStringList columns;
    if (list) {
        // The code column is added before NAZEV, so the drop-down lists the code first; a list
        // lacking either field simply lacks that column.
        if (!codeField.isEmpty()) {
            if (Field* code = list->findField(codeField)) {
                code->setDisplayLabel(QStringLiteral("Kód"));
                columns << codeField;
            }
        }
        if (Field* name = list->findField(QStringLiteral("NAZEV"))) {
            name->setDisplayLabel(QStringLiteral("Název"));
            columns << QStringLiteral("NAZEV");
        }
        // A combined field such as KODNAZEV gets its own caption; a box displaying NAZEV itself
        // keeps "Název".
        if (Field* display = list->findField(displayField);
            display && display->name() != QLatin1String("NAZEV"))
            display->setDisplayLabel(QStringLiteral("Kód a název"));
    }
    box->setList(list, listKey, displayField, columns);
}

void ReportFailure(const std::exception& e) {
    ReportError(e);
}

void MembershipBoxClicked(Dataset* employer, bool checked, DbLookupComboBox* association) {
    // Cleared only when unchecking a row in edit and only when not null; a failed clear is
    // reported, and the lookup is updated anyway.
    if (!checked && employer->isEditing()) {
        Field* id = employer->fieldByName(QStringLiteral("ID_SVAZPOD"));
        if (!id->isNull()) {
            try {
                id->clear();
            } catch (const std::exception& e) {
                ReportFailure(e);
            }
        }
    }
    UpdateAssociationLookup(employer, association);
}

void UpdateAssociationLookup(Dataset* employer, DbLookupComboBox* association) {
    bool member = false;
    if (employer->isActive() && (!employer->isEmpty() || employer->isEditing()))
        member = employer->fieldByName(QStringLiteral("CLEN_SVAZPOD"))->asBoolean();
    association->setAvailable(member);
}

} // namespace mero
