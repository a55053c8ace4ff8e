#pragma once

// The pages of a questionnaire sheet, laid out from the questionnaire description: one scroll area per
// tab, headings, captions on the left, answer controls on the right, detail rows indented with their
// units, and the special layouts (tariff table, reward grid, uses of the social fund). The builder
// makes the controls without binding them; SheetControls::bind connects them to the data module.

#include "questionnaire/questionnaire_description.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QLineEdit;
class QCheckBox;
class QScrollArea;
class QTabWidget;
class QWidget;

namespace mero {

class DbCheckBox;
class DbDateEdit;
class DbEdit;
class DbMemo;
class TData;

// One answer control (or the pair of a yes/no question) and the column it edits.
struct SheetControl {
    ColumnRef column;
    ControlKind kind = ControlKind::None;
    QWidget* widget = nullptr; // the number field, memo or date field, or the "ano" box
    DbCheckBox* no = nullptr;  // the "ne" box of a yes/no pair
    QString accessibleName;    // the question's code and caption (without " – ano"/" – ne")
};

// The controls of a built sheet.
class SheetControls {
public:
    QList<SheetControl> answers;         // description order
    QHash<QString, QWidget*> components; // header components by name (EditSUBJ_ICO, ...)
    QList<QScrollArea*> areas;           // one per tab, in tab order
    // The read-only header fields and the report value each shows (component, value name).
    QList<QPair<QString, QString>> reportFields;

    // The answer of a column ("MZT.MMTH1"), or nullptr.
    const SheetControl* answer(const QString& tableDotColumn) const;
    // Binds every answer control to its column in the data module's questionnaire datasets.
    void bind(TData& data) const;

private:
    friend class SheetLayoutBuilder;
    QHash<QString, int> m_index;
};

// Builds the tabs of the variant into the tab widget; each tab page carries its component name.
SheetControls BuildSheetPages(const Variant& variant, QTabWidget* tabs);

// The shown form of a question code: "5.1a" as "5.1 a)", "4.1" as it is.
QString ShownCode(const QString& code);

} // namespace mero
