/*
 * Builds the tab pages of a questionnaire sheet from its Variant description and records every
 * control it creates, so the sheet can bind and find them later. BuildSheetPages passes each tab
 * to SheetLayoutBuilder, which lays each section's node tree into a four-column grid (caption,
 * control, unit, filler), recursing into child rows with deeper indentation and putting the tariff
 * table, reward grid and fund-use layouts in full-width rows. Answer controls go into
 * SheetControls::answers, with their position indexed by the column's text; info, flag and lookup
 * widgets go into components under their component name. Every answer control is created unbound,
 * so SheetControls::bind must run afterwards with the data module.
 */
#include "questionnaire/sheet/sheet_layout.h"

#include "app/db_widgets.h"
#include "data/data_module.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace mero {

namespace {

// Indentation of the rows under a question, per level, in pixels.
constexpr int kIndent = 22;
// Fixed widths in pixels: number edits, date edits and short info fields, wide controls (memos,
// lookups, info fields), and the minimum width of the caption column.
constexpr int kNumberWidth = 96;
constexpr int kDateWidth = 112;
constexpr int kWideWidth = 330;
constexpr int kCaptionWidth = 380;
// Caption, control, unit and the filler at the right.
constexpr int kColumns = 4;

// Joins the parts of an accessible name, such as a question caption and its row caption, or a name
// and "ano"/"ne".
const QString kDash = QStringLiteral(" \u2013 ");

// Plain text, so a caption is never read as rich text. Each level indents by kIndent; level 2
// gives a left margin of 44 px.
QLabel* captionLabel(const QString& text, int level, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (level > 0)
        label->setContentsMargins(level * kIndent, 0, 0, 0);
    return label;
}

// A plain-text label that does not wrap; it is used for units and inline captions.
QLabel* unitLabel(const QString& unit, QWidget* parent) {
    auto* label = new QLabel(unit, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A fixed party of the agreement: shows one name, cannot be changed, has no button and opens no list.
class FixedPartyBox : public QComboBox {
public:
    // An editable box with a read-only line edit shows its text like a field but takes no typing.
    // The empty showPopup keeps the list from ever opening.
    explicit FixedPartyBox(QWidget* parent) : QComboBox(parent) {
        setEditable(true);
        lineEdit()->setReadOnly(true);
    }
    void showPopup() override {}

protected:
    // Without its button the box reads as a read-only text field: the text takes the whole box.
    void resizeEvent(QResizeEvent* event) override {
        QComboBox::resizeEvent(event);
        placeText();
    }
    void showEvent(QShowEvent* event) override {
        QComboBox::showEvent(event);
        placeText();
    }

private:
    // Stretches the line edit over the whole box, 3 px inside its border and over the place of the
    // drop-down button. It runs after the base class has handled each resize and show, so its
    // placement is the one that stays.
    void placeText() { lineEdit()->setGeometry(rect().adjusted(3, 3, -3, -3)); }
};

// Gives "table_column". The yes/no pair adds "_ano" and "_ne" to this name for its two boxes.
QString objectNameOf(const ColumnRef& column) {
    return column.table + QLatin1Char('_') + column.column;
}

} // namespace

// A code of digits and dots followed by one lowercase letter is shown as a list item: "3.2a"
// becomes "3.2 a)" and "12b" becomes "12 b)". Any other code is returned unchanged, for example
// "3.2A" or "4.1".
QString ShownCode(const QString& code) {
    static const QRegularExpression lettered(QStringLiteral("^([0-9.]+)([a-z])$"));
    const QRegularExpressionMatch m = lettered.match(code);
    return m.hasMatch() ? QStringLiteral("%1 %2)").arg(m.captured(1), m.captured(2)) : code;
}

// Looks up the control's position in answers through the index. It returns nullptr when no answer
// control was built for that column. The pointer stays valid only while answers is not changed.
const SheetControl* SheetControls::answer(const QString& tableDotColumn) const {
    const auto it = m_index.constFind(tableDotColumn);
    return it == m_index.constEnd() ? nullptr : &answers.at(*it);
}

// Binds each answer control to its column in the dataset of its questionnaire table. Both boxes of
// a yes/no pair bind to the same column; answerControl set the yes box to true and the no box to
// false. Kinds outside the four answer kinds are skipped.
void SheetControls::bind(TData& data) const {
    for (const SheetControl& c : answers) {
        Dataset* ds = data.QuestionnaireTable(c.column.table);
        switch (c.kind) {
        case ControlKind::YesNo:
            static_cast<DbCheckBox*>(c.widget)->bind(ds, c.column.column);
            c.no->bind(ds, c.column.column);
            break;
        case ControlKind::Number:
            static_cast<DbEdit*>(c.widget)->bind(ds, c.column.column);
            break;
        case ControlKind::Memo:
            static_cast<DbMemo*>(c.widget)->bind(ds, c.column.column);
            break;
        case ControlKind::Date:
            static_cast<DbDateEdit*>(c.widget)->bind(ds, c.column.column);
            break;
        default:
            break;
        }
    }
}

// Lays out the rows of one tab into a grid: caption, control, unit.
class SheetLayoutBuilder {
public:
    // Keeps references only, so the variant and the output must outlive the builder. The output
    // fills up as the pages are built.
    SheetLayoutBuilder(const Variant& variant, SheetControls& out) : m_variant(variant), m_out(out) {}

    // Builds one tab as a scroll area around a content widget with a grid. m_row restarts at 0, so
    // every tab's grid starts at its top row.
    QScrollArea* page(const Tab& tab) {
        auto* area = new QScrollArea;
        area->setObjectName(tab.name);
        area->setAccessibleName(tab.caption);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        m_content = new QWidget;
        m_content->setObjectName(tab.name + QStringLiteral("Content"));
        m_grid = new QGridLayout(m_content);
        m_grid->setContentsMargins(12, 10, 16, 12);
        m_grid->setHorizontalSpacing(10);
        m_grid->setVerticalSpacing(5);
        // Captions take a fixed width, so that the answers stand in one column on every tab; a wider
        // window widens the empty column at the right.
        m_grid->setColumnMinimumWidth(0, kCaptionWidth);
        // The last column (3) is the empty filler, and it takes all the extra width.
        m_grid->setColumnStretch(kColumns - 1, 1);
        m_row = 0;
        for (const Section& s : tab.sections) {
            // A continued section carries on the previous one under the same heading, so it gets
            // no heading of its own.
            if (!s.continued)
                sectionHeading(s.title());
            for (const Node& n : s.nodes)
                node(n, 0, nullptr);
        }
        // A stretch row after the last row takes the leftover height, which keeps the rows at the
        // top of the page.
        m_grid->setRowStretch(m_row, 1);
        area->setWidget(m_content);
        return area;
    }

private:
    // A bold, underlined heading one point larger than the normal font, spanning all four columns.
    // It has no top margin only when it is the first row of the page.
    void sectionHeading(const QString& text) {
        auto* label = new QLabel(text, m_content);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        QFont f = label->font();
        f.setBold(true);
        f.setUnderline(true);
        f.setPointSizeF(f.pointSizeF() + 1);
        label->setFont(f);
        label->setContentsMargins(0, m_row == 0 ? 0 : 10, 0, 4);
        m_grid->addWidget(label, m_row++, 0, 1, kColumns);
    }

    // Puts the number before the caption when there is one. The margins set here replace
    // captionLabel's margins to add 6 px above and 2 px below.
    void subsectionHeading(const Node& n, int level) {
        auto* label = captionLabel(n.number.isEmpty() ? n.caption : n.number + QLatin1Char(' ') + n.caption,
                                   level, m_content);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        label->setContentsMargins(level * kIndent, 6, 0, 2);
        m_grid->addWidget(label, m_row++, 0, 1, kColumns);
    }

    // The accessible name of a row's control: the question's code and caption; a row under a question
    // also names its question.
    QString rowName(const Node& n, const Node* parent) const {
        // Only a question parent adds to the name; a subsection parent adds nothing. For example,
        // code "5a", parent question "Mzda" and row caption "od" give "5 a) Mzda – od". A row with
        // no caption takes its parent's caption alone.
        QString caption = n.caption;
        if (parent && parent->kind == Node::Kind::Question && !parent->caption.isEmpty())
            caption = caption.isEmpty() ? parent->caption : parent->caption + kDash + caption;
        const QString code = ShownCode(n.code);
        return code.isEmpty() ? caption : code + QLatin1Char(' ') + caption;
    }

    // Subsection children stay at the same level, with the subsection as their parent. Text rows
    // span the full width and are italic when they are instructions. Special layouts become
    // full-width indented rows. Only questions go on to question().
    void node(const Node& n, int level, const Node* parent) {
        switch (n.kind) {
        case Node::Kind::Subsection:
            subsectionHeading(n, level);
            for (const Node& c : n.children)
                node(c, level, &n);
            return;
        case Node::Kind::Text: {
            auto* label = captionLabel(n.caption, level, m_content);
            if (n.instruction) {
                QFont f = label->font();
                f.setItalic(true);
                label->setFont(f);
            }
            m_grid->addWidget(label, m_row++, 0, 1, kColumns);
            return;
        }
        case Node::Kind::TariffTable:
            special(tariffTable(*n.tariffTable, n), level);
            return;
        case Node::Kind::RewardGrid:
            special(rewardGrid(*n.rewardGrid, n), level);
            return;
        case Node::Kind::FundUses:
            special(fundUses(*n.fundUses, n), level);
            return;
        case Node::Kind::Question:
            break;
        }
        question(n, level, parent);
    }

    void question(const Node& n, int level, const Node* parent) {
        // The row is reserved before the children are visited, so the child rows always come below
        // their question.
        const int row = m_row++;
        auto* label = captionLabel(n.prefix() + n.caption, level, m_content);
        // A memo's caption stands at its first line.
        m_grid->addWidget(label, row, 0, n.control == ControlKind::Memo ? Qt::AlignTop : Qt::AlignVCenter);
        // The control cell holds the row's control and the inline rows after it ("od ... do").
        QList<const Node*> inlineRows;
        // Inline rows are built inside this row's control cell, not as rows of their own.
        for (const Node& c : n.children)
            if (c.inlineRow)
                inlineRows << &c;
        // A question with no control is a caption-only row. Its inline rows are then not built,
        // since neither branch below runs and the last loop skips them.
        QWidget* control = n.control == ControlKind::None ? nullptr : makeControl(n, rowName(n, parent));
        if (control && inlineRows.isEmpty()) {
            // A wide control spans columns 1 and 2 and has no unit label. A narrow control takes
            // column 1 and its unit takes column 2.
            const bool wide = isWide(n.control);
            m_grid->addWidget(control, row, 1, 1, wide ? 2 : 1, Qt::AlignLeft | Qt::AlignVCenter);
            if (!wide && !n.unit.isEmpty())
                m_grid->addWidget(unitLabel(n.unit, m_content), row, 2);
            label->setBuddy(control);
        } else if (control) {
            // A wide control keeps its line; its inline rows go on the line under it.
            auto* cell = new QWidget(m_content);
            auto* lines = new QVBoxLayout(cell);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(3);
            auto* box = new QHBoxLayout;
            box->setSpacing(6);
            lines->addLayout(box);
            if (isWide(n.control)) {
                // Putting it at index 0 places the wide control above the line that holds the
                // inline rows.
                lines->insertWidget(0, control, 0, Qt::AlignLeft);
            } else {
                box->addWidget(control);
            }
            for (const Node* c : inlineRows) {
                if (!c->caption.isEmpty())
                    box->addWidget(unitLabel(c->caption, cell));
                // An inline row whose control kind builds nothing shows only its caption. Controls
                // are created in m_content, so they are moved into the cell.
                if (QWidget* w = makeControl(*c, rowName(*c, &n))) {
                    w->setParent(cell);
                    box->addWidget(w);
                }
            }
            // Keeps the inline controls packed to the left.
            box->addStretch(1);
            m_grid->addWidget(cell, row, 1, 1, 2);
            label->setBuddy(control);
        }
        // Non-inline children become rows one level deeper, with this question as their parent.
        for (const Node& c : n.children)
            if (!c.inlineRow)
                node(c, level + 1, &n);
    }

    static bool isWide(ControlKind kind) {
        return kind == ControlKind::Memo || kind == ControlKind::Lookup || kind == ControlKind::Info ||
               kind == ControlKind::Flag;
    }

    // Wraps a special layout in a full-width row and indents it by level.
    void special(QWidget* widget, int level) {
        auto* holder = new QWidget(m_content);
        auto* box = new QHBoxLayout(holder);
        box->setContentsMargins(level * kIndent, 2, 0, 4);
        box->addWidget(widget);
        box->addStretch(1);
        m_grid->addWidget(holder, m_row++, 0, 1, kColumns);
    }

    // The four answer kinds go through answerControl and are registered in answers. Info, flag and
    // lookup widgets are registered in components by their component name; info and flag widgets
    // are also listed in reportFields with their reportValue. ControlKind::None gives nullptr.
    QWidget* makeControl(const Node& n, const QString& name) {
        switch (n.control) {
        case ControlKind::YesNo:
        case ControlKind::Number:
        case ControlKind::Memo:
        case ControlKind::Date:
            return answerControl(n.columns.value(0), n.control, name, m_content);
        case ControlKind::Info: {
            auto* edit = new QLineEdit(m_content);
            edit->setObjectName(n.component);
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::ClickFocus); // not on the Tab key's way
            // An inline info field is exactly as wide as a date edit. Any other info field is at
            // least kWideWidth wide.
            edit->setMinimumWidth(n.inlineRow ? kDateWidth : kWideWidth);
            if (n.inlineRow)
                edit->setMaximumWidth(kDateWidth);
            edit->setAccessibleName(name);
            if (n.disabled)
                edit->setEnabled(false);
            m_out.components.insert(n.component, edit);
            m_out.reportFields.append({n.component, n.reportValue});
            return edit;
        }
        case ControlKind::Flag: {
            auto* box = new QCheckBox(n.flagCaption, m_content);
            box->setObjectName(n.component);
            // The flag cannot be clicked or focused, so only code changes its state.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
            box->setAccessibleName(name + kDash + n.flagCaption);
            m_out.components.insert(n.component, box);
            m_out.reportFields.append({n.component, n.reportValue});
            return box;
        }
        case ControlKind::Lookup: {
            // The parties are fixed (read-only); the higher-level agreement drops down its list.
            QComboBox* box = n.readOnly ? new FixedPartyBox(m_content) : new QComboBox(m_content);
            box->setObjectName(n.component);
            box->setMinimumWidth(kWideWidth);
            // With a minimum contents length of 30 characters, the box does not shrink to fit
            // short entries.
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            box->setMinimumContentsLength(30);
            box->setAccessibleName(name);
            if (!n.readOnly)
                box->setView(NewLookupListView(box));
            if (n.disabled)
                box->setEnabled(false);
            m_out.components.insert(n.component, box);
            return box;
        }
        case ControlKind::None:
            break;
        }
        return nullptr;
    }

    // A bound answer control (unbound until SheetControls::bind) with its names.
    QWidget* answerControl(const ColumnRef& column, ControlKind kind, const QString& name, QWidget* parent) {
        SheetControl c;
        c.column = column;
        c.kind = kind;
        c.accessibleName = name;
        const QString objectName = objectNameOf(column);
        QWidget* result = nullptr;
        switch (kind) {
        case ControlKind::YesNo: {
            // The container widget carries the column's object name. The yes box stands for the
            // answer and is stored as widget, and the no box is stored as no. Their names read
            // like "5 a) Mzda – ano".
            auto* pair = new QWidget(parent);
            pair->setObjectName(objectName);
            auto* box = new QHBoxLayout(pair);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(14);
            auto* yes = new DbCheckBox(QStringLiteral("ano"), pair);
            yes->setObjectName(objectName + QStringLiteral("_ano"));
            yes->setValues(true, QVariant());
            yes->setAccessibleName(name + kDash + QStringLiteral("ano"));
            auto* no = new DbCheckBox(QStringLiteral("ne"), pair);
            no->setObjectName(objectName + QStringLiteral("_ne"));
            no->setValues(false, QVariant());
            no->setAccessibleName(name + kDash + QStringLiteral("ne"));
            box->addWidget(yes);
            box->addWidget(no);
            c.widget = yes;
            c.no = no;
            result = pair;
            break;
        }
        case ControlKind::Number: {
            auto* edit = new DbEdit(parent);
            edit->setFixedWidth(kNumberWidth);
            edit->setAlignment(Qt::AlignRight);
            c.widget = result = edit;
            break;
        }
        case ControlKind::Memo: {
            auto* memo = new DbMemo(parent);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Tab moves the focus out of the memo instead of typing a tab character.
            memo->setTabChangesFocus(true);
            const QFontMetrics fm(memo->font());
            // The height is three lines plus the frame and document margins plus the horizontal
            // scroll bar, which is always shown. For example, a line spacing of 16, a frame width
            // of 1, a margin of 4 and a bar hint of 17 give 48 + 10 + 17 = 75.
            const int frame = 2 * memo->frameWidth() + int(2 * memo->document()->documentMargin());
            memo->setFixedHeight(3 * fm.lineSpacing() + frame +
                                 memo->horizontalScrollBar()->sizeHint().height());
            memo->setFixedWidth(kWideWidth);
            c.widget = result = memo;
            break;
        }
        case ControlKind::Date: {
            auto* date = new DbDateEdit(parent);
            date->setFixedWidth(kDateWidth);
            c.widget = result = date;
            break;
        }
        default:
            // Info, flag, lookup and None are never built here and are not registered as answers.
            return nullptr;
        }
        // The yes/no boxes already have their own object and accessible names, so only the other
        // kinds get them here.
        if (kind != ControlKind::YesNo) {
            c.widget->setObjectName(objectName);
            c.widget->setAccessibleName(name);
        }
        m_out.m_index.insert(column.text(), int(m_out.answers.size()));
        m_out.answers.append(c);
        return result;
    }

    // The accessible name of a cell of a special layout.
    QString cellName(const Node& n, const Cell& cell) const {
        // The item name from the description is preferred over the cell's caption. The node's
        // shown code goes in front, as in rowName.
        const Item* item = m_variant.item(cell.column.table, cell.column.column);
        QString caption = item && !item->name.isEmpty() ? item->name : cell.caption;
        const QString code = ShownCode(n.code);
        return code.isEmpty() ? caption : code + QLatin1Char(' ') + caption;
    }

    QWidget* cellControl(const Node& n, const Cell& cell, QWidget* parent) {
        return answerControl(cell.column, cell.control, cellName(n, cell), parent);
    }

    // Two group boxes side by side. The hourly grid has a weekly-hours row, then a header over
    // columns 3 and 4, then one row per grade with its hourly value and converted value. The
    // monthly grid holds one monthly value per grade.
    QWidget* tariffTable(const TariffTable& t, const Node& n) {
        auto* holder = new QWidget(m_content);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);

        auto* hourly = new QGroupBox(t.hourlyCaption, holder);
        hourly->setObjectName(QStringLiteral("GroupHodinove"));
        auto* hg = new QGridLayout(hourly);
        hg->setVerticalSpacing(3);
        int r = 0;
        hg->addWidget(new QLabel(t.weeklyHours.caption, hourly), r, 0);
        hg->addWidget(cellControl(n, t.weeklyHours, hourly), r, 1);
        hg->addWidget(unitLabel(t.weeklyHours.unit, hourly), r, 2);
        ++r;
        auto* convertedHead = new QLabel(t.convertedCaption, hourly);
        convertedHead->setWordWrap(true);
        convertedHead->setMaximumWidth(2 * kNumberWidth);
        hg->addWidget(convertedHead, r, 3, 1, 2, Qt::AlignBottom);
        ++r;
        for (const TariffGrade& g : t.grades) {
            hg->addWidget(new QLabel(g.caption, hourly), r, 0);
            hg->addWidget(cellControl(n, g.hourly, hourly), r, 1);
            hg->addWidget(unitLabel(g.hourly.unit, hourly), r, 2);
            hg->addWidget(cellControl(n, g.converted, hourly), r, 3);
            hg->addWidget(unitLabel(g.converted.unit, hourly), r, 4);
            ++r;
        }
        hg->setRowStretch(r, 1);

        auto* monthly = new QGroupBox(t.monthlyCaption, holder);
        monthly->setObjectName(QStringLiteral("GroupMesicni"));
        auto* mg = new QGridLayout(monthly);
        mg->setVerticalSpacing(3);
        r = 0;
        // The grades stand level with the hourly group's grades.
        mg->addWidget(new QLabel(QString(), monthly), r++, 0);
        mg->addWidget(new QLabel(QString(), monthly), r++, 0);
        for (const TariffGrade& g : t.grades) {
            mg->addWidget(new QLabel(g.caption, monthly), r, 0);
            mg->addWidget(cellControl(n, g.monthly, monthly), r, 1);
            mg->addWidget(unitLabel(g.monthly.unit, monthly), r, 2);
            ++r;
        }
        mg->setRowStretch(r, 1);
        row->addWidget(hourly);
        row->addWidget(monthly);
        return holder;
    }

    // One column per series, starting at column 1: the caption in row 0, the flag in row 1, and
    // the values from row 2 down. Column 0 holds the row captions at the same rows 2 and down.
    // When the counts differ, some values have no row caption, or some captions have no values.
    QWidget* rewardGrid(const RewardGrid& g, const Node& n) {
        auto* frame = new QFrame(m_content);
        frame->setObjectName(QStringLiteral("RewardGrid"));
        frame->setFrameShape(QFrame::StyledPanel);
        auto* grid = new QGridLayout(frame);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(3);
        for (int s = 0; s < g.series.size(); ++s) {
            const RewardSeries& series = g.series.at(s);
            auto* head = new QLabel(series.caption, frame);
            head->setWordWrap(true);
            head->setAlignment(Qt::AlignCenter);
            QFont f = head->font();
            f.setBold(true);
            head->setFont(f);
            grid->addWidget(head, 0, s + 1);
            grid->addWidget(cellControl(n, series.flag, frame), 1, s + 1, Qt::AlignCenter);
            for (int i = 0; i < series.values.size(); ++i) {
                auto* cell = new QWidget(frame);
                auto* box = new QHBoxLayout(cell);
                box->setContentsMargins(0, 0, 0, 0);
                box->addWidget(cellControl(n, series.values.at(i), cell));
                box->addWidget(unitLabel(series.values.at(i).unit, cell));
                grid->addWidget(cell, i + 2, s + 1, Qt::AlignCenter);
            }
        }
        for (int i = 0; i < g.rowCaptions.size(); ++i)
            grid->addWidget(new QLabel(g.rowCaptions.at(i), frame), i + 2, 0);
        return frame;
    }

    QWidget* fundUses(const FundUses& u, const Node& n) {
        auto* holder = new QWidget(m_content);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        // The columns stand side by side. Each cell gets its caption, its control and its unit,
        // and falls back to the shared unit when its own unit is empty.
        for (const QList<Cell>& column : u.columns) {
            auto* part = new QWidget(holder);
            auto* grid = new QGridLayout(part);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setVerticalSpacing(3);
            int r = 0;
            for (const Cell& cell : column) {
                auto* label = new QLabel(cell.caption, part);
                label->setWordWrap(true);
                grid->addWidget(label, r, 0);
                QWidget* control = cellControl(n, cell, part);
                label->setBuddy(control);
                grid->addWidget(control, r, 1);
                grid->addWidget(unitLabel(cell.unit.isEmpty() ? u.unit : cell.unit, part), r, 2);
                ++r;
            }
            grid->setRowStretch(r, 1);
            row->addWidget(part, 0, Qt::AlignTop);
        }
        return holder;
    }

    const Variant& m_variant;
    SheetControls& m_out;
    QWidget* m_content = nullptr;
    QGridLayout* m_grid = nullptr;
    int m_row = 0;
};

// Adds one page per tab in description order; the tab widget takes the scroll areas, and areas
// lists them in that same order. The returned controls are unbound until SheetControls::bind runs.
SheetControls BuildSheetPages(const Variant& variant, QTabWidget* tabs) {
    SheetControls out;
    SheetLayoutBuilder builder(variant, out);
    for (const Tab& tab : variant.tabs) {
        // The page is the tab's scroll area itself.
        QScrollArea* area = builder.page(tab);
        tabs->addTab(area, tab.caption);
        out.areas << area;
    }
    return out;
}

} // namespace mero
