/*
 * Prints one questionnaire variant with its answers as an HTML report document. QuestionnaireForm
 * writes the title lines and feeds every section of every tab to FormBuilder. The builder collects
 * the rows of the current block in m_table and writes them out as a separate table when the next
 * question or heading starts a block. A heading, or a question's first child question, sets m_glue
 * so that it stays in the same table as what follows. Answers come from an AnswerSource that gives
 * the Field of a column, and PrintedAnswer formats them; identification rows read report variables
 * instead. ReportEPKS finds the variant in the delivered description and takes the answers and
 * year from the data module.
 */
#include "reports/questionnaire_form.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/report_values.h"

#include <QRegularExpression>

namespace mero {

namespace {

// Column widths of every question table, in per cent: caption, answer, unit. The same in every table,
// so the answers stand in one column down the page.
constexpr int kCaptionWidth = 60;
// With kCaptionWidth and kUnitWidth this adds up to 100 per cent.
constexpr int kAnswerWidth = 28;
constexpr int kUnitWidth = 12;
// Indentation of rows under their question, per level, in pixels.
constexpr int kIndent = 16;

// Headings keep their spaces as written ("1.2  Údaje o zaměstnavateli").
const QString kSectionStyle =
    QStringLiteral("font-size:10pt; font-weight:bold; color:#10406a; white-space:pre-wrap;");
const QString kSubsectionStyle = QStringLiteral("font-weight:bold; white-space:pre-wrap;");

QString esc(const QString& text) {
    return ReportText(text);
}

// The arg calls run in order: width fills %1, then attributes and content fill %2 and %3.
// attributes must start with a space, as indentStyle's output does.
QString td(int width, const QString& content, const QString& attributes = QString()) {
    return QStringLiteral("<td width=\"%1%\" valign=\"top\"%2>%3</td>").arg(width).arg(attributes, content);
}

// Level 0 gives no attribute; level 2 gives padding-left:32px.
QString indentStyle(int level) {
    return level > 0 ? QStringLiteral(" style=\"padding-left:%1px\"").arg(level * kIndent) : QString();
}

// Report value names in brackets replaced by the report variables' texts; nothing at all when every
// one of them is empty (no ", " for a missing employer).
QString fillTemplate(const QString& pattern) {
    // Built once; it matches upper-case letters, digits and underscores in brackets, and each name
    // is read as the report variable "var" plus that name.
    static const QRegularExpression name(QStringLiteral("\\[([A-Z0-9_]+)\\]"));
    QString out;
    bool anyValue = false;
    qsizetype last = 0;
    auto it = name.globalMatch(pattern);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += pattern.mid(last, m.capturedStart() - last);
        const QString value = ReportVariables::Get(QStringLiteral("var") + m.captured(1));
        anyValue = anyValue || !value.isEmpty();
        out += value;
        last = m.capturedEnd();
    }
    out += pattern.mid(last);
    // Example: "[A], [B]" with A "X" and B empty gives "X, "; with both empty, the empty string.
    return anyValue ? out : QString();
}

QString yesNo(bool value) {
    return value ? QStringLiteral("ANO") : QStringLiteral("NE");
}

// Builds the form's HTML: one table per question with the rows under it, so that a page break falls
// between questions; headings go into the table of the question after them.
class FormBuilder {
public:
    // Only references are kept, so the variant and the answer source must outlive the builder.
    FormBuilder(const Variant& variant, const AnswerSource& answers)
        : m_variant(variant), m_answers(answers) {}

    // Holds only tables already written out; it is complete only after finish.
    QString html;

    // A continued section prints no heading and starts no block, so its nodes keep adding to the
    // table of the previous section. The heading row sets the glue, so the next question's
    // startBlock does not split it from that question.
    void section(const Section& s) {
        if (!s.continued) {
            startBlock();
            row(QStringLiteral("<td colspan=\"3\" style=\"%1\">%2</td>")
                    .arg(kSectionStyle, esc(s.printHeading)),
                QStringLiteral(" bgcolor=\"#e6edf4\""));
            m_glue = true;
        }
        for (const Node& n : s.nodes)
            node(n, 0);
    }

    // Must be called last, or the rows of the final block never reach html.
    void finish() { flush(); }

private:
    // Writes out the block so far unless the previous row asked to be glued to this one, then
    // clears the glue so it applies to one block start only.
    void startBlock() {
        if (!m_glue)
            flush();
        m_glue = false;
    }

    // An empty block writes nothing, so back-to-back flushes produce no empty tables.
    void flush() {
        if (m_table.isEmpty())
            return;
        html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">") + m_table +
                QStringLiteral("</table>");
        m_table.clear();
    }

    void row(const QString& cells, const QString& attributes = QString()) {
        m_table += QStringLiteral("<tr%1>").arg(attributes) + cells + QStringLiteral("</tr>");
    }

    // Whether a row or anything under it prints.
    bool prints(const Node& n) const {
        // A row whose print flag is off hides its whole subtree.
        if (!n.print)
            return false;
        switch (n.kind) {
        case Node::Kind::Subsection:
        case Node::Kind::Text:
            break;
        case Node::Kind::TariffTable:
        case Node::Kind::RewardGrid:
        case Node::Kind::FundUses:
            return true;
        case Node::Kind::Question:
            if (ownAnswer(n))
                return true;
            break;
        }
        // Text children are skipped here, so a subsection or a question without an answer of its
        // own, with only notes under it, is dropped together with those notes. A Text node itself
        // prints once its print flag is set.
        for (const Node& c : n.children)
            if (c.kind != Node::Kind::Text && prints(c))
                return true;
        return n.kind == Node::Kind::Text;
    }

    // Whether a question prints an answer cell of its own.
    bool ownAnswer(const Node& n) const {
        // Identification rows follow their print flag. Other controls print when print columns are
        // listed or when the variant prints their first column.
        switch (n.control) {
        case ControlKind::None:
            return false;
        case ControlKind::Info:
        case ControlKind::Flag:
        case ControlKind::Lookup:
            return n.print;
        default:
            return !n.printColumns.isEmpty() || m_variant.printsColumn(n.columns.value(0));
        }
    }

    QString columnAnswer(const ColumnRef& column) const {
        // With no answer source, or no field for the column, PrintedAnswer gets nullptr and the
        // cell stays empty.
        return PrintedAnswer(m_answers ? m_answers(column) : nullptr);
    }

    QString answer(const Node& n) const {
        switch (n.control) {
        case ControlKind::None:
            return QString();
        case ControlKind::Info:
            // Without a template, Info shows the single report value named by reportValue.
            return n.printValue.isEmpty() ? ReportVariables::Get(QStringLiteral("var") + n.reportValue)
                                          : fillTemplate(n.printValue);
        case ControlKind::Flag:
            // Printed as a yes/no answer: "True" is yes, anything else (an empty text too) no.
            return yesNo(ReportVariables::Get(QStringLiteral("var") + n.reportValue) ==
                         QLatin1String("True"));
        case ControlKind::Lookup:
            return fillTemplate(n.printValue);
        default:
            break;
        }
        // Print columns are joined with single spaces and empty answers are skipped. Example:
        // "12", "" and "ks" give "12 ks".
        if (!n.printColumns.isEmpty()) {
            QStringList parts;
            for (const ColumnRef& c : n.printColumns) {
                const QString text = columnAnswer(c);
                if (!text.isEmpty())
                    parts << text;
            }
            return parts.join(QLatin1Char(' '));
        }
        if (!m_variant.printsColumn(n.columns.value(0)))
            return QString();
        return columnAnswer(n.columns.value(0));
    }

    static bool isQuestion(const Node& n) {
        // Only numbered or lettered questions start a block or print in bold; unnumbered question
        // rows run on within the current table.
        return n.kind == Node::Kind::Question && (!n.number.isEmpty() || !n.letter.isEmpty());
    }

    // Recursion through the description tree. A subsection's children restart at level 0. Text
    // rows and the special layouts get one full-width cell, indented by level.
    void node(const Node& n, int level) {
        if (!prints(n))
            return;
        switch (n.kind) {
        case Node::Kind::Subsection:
            startBlock();
            row(QStringLiteral("<td colspan=\"3\" style=\"%1\">%2</td>")
                    .arg(kSubsectionStyle, esc(n.printHeading)));
            m_glue = true;
            for (const Node& c : n.children)
                node(c, 0);
            return;
        case Node::Kind::Text:
            row(QStringLiteral("<td colspan=\"3\"%1><i>%2</i></td>").arg(indentStyle(level), esc(n.caption)));
            return;
        case Node::Kind::TariffTable:
            row(QStringLiteral("<td colspan=\"3\"%1>%2</td>")
                    .arg(indentStyle(level), tariffTable(*n.tariffTable)));
            return;
        case Node::Kind::RewardGrid:
            row(QStringLiteral("<td colspan=\"3\"%1>%2</td>")
                    .arg(indentStyle(level), rewardGrid(*n.rewardGrid)));
            return;
        case Node::Kind::FundUses:
            row(QStringLiteral("<td colspan=\"3\"%1>%2</td>").arg(indentStyle(level), fundUses(*n.fundUses)));
            return;
        case Node::Kind::Question:
            break;
        }
        if (isQuestion(n))
            startBlock();
        // Identification captions get a trailing colon unless they are empty or already end with
        // one.
        QString caption = n.prefix() + n.caption;
        const bool identification = n.control == ControlKind::Info || n.control == ControlKind::Flag ||
                                    n.control == ControlKind::Lookup;
        if (identification && !caption.isEmpty() && !caption.endsWith(QLatin1Char(':')))
            caption += QLatin1Char(':');
        // An inline child adds "  caption  answer" to this row's answer cell. Example: an answer
        // "1.1.2020" and a child "do" answering "31.12.2020" give "1.1.2020  do  31.12.2020". This
        // also works when the row has no answer of its own.
        QString text = ownAnswer(n) ? answer(n) : QString();
        // Rows that continue this one ("od ... do") print in its answer cell.
        for (const Node& c : n.children) {
            if (!c.inlineRow || !prints(c))
                continue;
            const QString more = answer(c);
            text += QStringLiteral("  ") + c.caption + QStringLiteral("  ") + more;
        }
        // Only top-level numbered questions are bold; their sub-questions print in plain weight.
        const bool bold = isQuestion(n) && level == 0;
        const QString captionHtml = bold ? QStringLiteral("<b>%1</b>").arg(esc(caption)) : esc(caption);
        // The answer is trimmed, and the unit prints only when an answer does, so unanswered rows
        // show no stray units.
        row(td(kCaptionWidth, captionHtml, indentStyle(level)) +
            td(kAnswerWidth, QStringLiteral("<b>%1</b>").arg(esc(text.trimmed()))) +
            td(kUnitWidth, text.trimmed().isEmpty() ? QString() : esc(n.unit)));
        bool firstQuestion = true;
        for (const Node& c : n.children) {
            if (c.inlineRow)
                continue;
            // The first question under a question stays with it on the page.
            if (isQuestion(c) && firstQuestion && prints(c)) {
                m_glue = true;
                firstQuestion = false;
            }
            node(c, level + 1);
        }
    }

    QString cellAnswer(const Cell& cell) const {
        // Cells whose column the variant does not print stay empty.
        return m_variant.printsColumn(cell.column) ? columnAnswer(cell.column) : QString();
    }

    QString tariffTable(const TariffTable& t) const {
        QString out = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" border=\"1\" "
                                     "style=\"border-color:#9aa7b4; border-style:solid;\">");
        const QString weekly = cellAnswer(t.weeklyHours);
        out += QStringLiteral("<tr><td colspan=\"3\">%1: <b>%2</b> %3</td></tr>")
                   .arg(esc(t.weeklyHours.caption), esc(weekly),
                        weekly.isEmpty() ? QString() : esc(t.weeklyHours.unit));
        // The column headings take their units from the first grade; with no grades the units are
        // empty.
        const QString hourlyUnit = t.grades.isEmpty() ? QString() : t.grades.first().hourly.unit;
        const QString monthlyUnit = t.grades.isEmpty() ? QString() : t.grades.first().monthly.unit;
        out += QStringLiteral("<tr><th width=\"30%\" align=\"left\">Tarifní stupeň</th>"
                              "<th width=\"35%\" align=\"left\">%1 (%2)</th><th width=\"35%\" "
                              "align=\"left\">%3 (%4)</th></tr>")
                   .arg(esc(t.hourlyCaption), esc(hourlyUnit), esc(t.monthlyCaption), esc(monthlyUnit));
        // Weekly hours of 40 (or none given) print the tariffs as entered, other hours the tariffs
        // converted to 37.5 hours a week.
        const Field* hours = m_answers ? m_answers(t.weeklyHours.column) : nullptr;
        // The comparison is exact, so 40 or 0 hours select the entered hourly tariffs and any
        // other value selects the converted column.
        const bool asEntered =
            !hours || hours->isNull() || hours->asFloat() == 40.0 || hours->asFloat() == 0.0;
        for (const TariffGrade& g : t.grades) {
            const QString hourly = asEntered ? cellAnswer(g.hourly) : cellAnswer(g.converted);
            out += QStringLiteral("<tr><td width=\"30%\">%1</td><td width=\"35%\"><b>%2</b></td>"
                                  "<td width=\"35%\"><b>%3</b></td></tr>")
                       .arg(esc(g.caption), esc(hourly), esc(cellAnswer(g.monthly)));
        }
        return out + QStringLiteral("</table>");
    }

    QString rewardGrid(const RewardGrid& g) const {
        const int columns = g.series.size();
        const int first = 28;
        // The first column keeps 28 per cent and the series share the rest by integer division.
        // Example: 3 series get 24 each (100 in all); 5 series get 14 each (98 in all).
        const int width = columns > 0 ? (100 - first) / columns : 0;
        QString out =
            QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" border=\"1\" "
                           "style=\"border-color:#9aa7b4; border-style:solid;\"><tr><th width=\"%1%\"></th>")
                .arg(first);
        for (const RewardSeries& s : g.series)
            out += QStringLiteral("<th width=\"%1%\" align=\"left\">%2</th>").arg(width).arg(esc(s.caption));
        out += QStringLiteral("</tr><tr><td width=\"%1%\"></td>").arg(first);
        // The first data row shows each series' flag answer under its heading, with an empty
        // caption cell.
        for (const RewardSeries& s : g.series)
            out += QStringLiteral("<td width=\"%1%\"><b>%2</b></td>").arg(width).arg(esc(cellAnswer(s.flag)));
        out += QStringLiteral("</tr>");
        for (int r = 0; r < g.rowCaptions.size(); ++r) {
            out += QStringLiteral("<tr><td width=\"%1%\">%2</td>").arg(first).arg(esc(g.rowCaptions.at(r)));
            for (const RewardSeries& s : g.series)
                out += QStringLiteral("<td width=\"%1%\"><b>%2</b></td>")
                           .arg(width)
                           .arg(r < s.values.size() ? esc(cellAnswer(s.values.at(r))) : QString());
            out += QStringLiteral("</tr>");
        }
        return out + QStringLiteral("</table>");
    }

    QString fundUses(const FundUses& f) const {
        const int columns = f.columns.size();
        int rows = 0;
        for (const auto& c : f.columns)
            rows = qMax(rows, int(c.size()));
        const int pair = columns > 0 ? 100 / columns : 100;
        // Each column gets a caption and value pair: 3 columns give 33 per cent per pair, 22 for
        // the caption and 11 for the value.
        const int captionWidth = pair * 2 / 3;
        const int valueWidth = pair - captionWidth;
        QString out = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\"><tr>");
        for (int c = 0; c < columns; ++c)
            out += QStringLiteral("<th width=\"%1%\"></th><th width=\"%2%\" align=\"left\">%3</th>")
                       .arg(captionWidth)
                       .arg(valueWidth)
                       .arg(esc(f.unit));
        out += QStringLiteral("</tr>");
        for (int r = 0; r < rows; ++r) {
            out += QStringLiteral("<tr>");
            for (int c = 0; c < columns; ++c) {
                const QList<Cell>& cells = f.columns.at(c);
                if (r < cells.size())
                    out += QStringLiteral("<td width=\"%1%\">%2</td><td width=\"%3%\"><b>%4</b></td>")
                               .arg(captionWidth)
                               .arg(esc(cells.at(r).caption))
                               .arg(valueWidth)
                               .arg(esc(cellAnswer(cells.at(r))));
                else
                    out += QStringLiteral("<td width=\"%1%\"></td><td width=\"%2%\"></td>")
                               .arg(captionWidth)
                               .arg(valueWidth);
            }
            out += QStringLiteral("</tr>");
        }
        return out + QStringLiteral("</table>");
    }

    const Variant& m_variant;
    const AnswerSource& m_answers;
    QString m_table;
    bool m_glue = false;
};

} // namespace

// A missing or null field prints nothing. Yes/no prints ANO or NE. A date prints as dd.MM.yyyy, or
// as its string when it does not parse as a valid date. Text and memo print as stored, and any
// other type prints its display text.
QString PrintedAnswer(const Field* field) {
    if (!field || field->isNull())
        return QString();
    switch (field->type()) {
    case FieldType::YesNo:
        return yesNo(field->asBoolean());
    case FieldType::Date:
    case FieldType::DateTime: {
        const QDate date = field->asDate();
        return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : field->asString();
    }
    case FieldType::Text:
    case FieldType::Memo:
        return field->asString();
    default:
        return field->displayText();
    }
}

ReportDocument QuestionnaireForm(const Variant& variant, const AnswerSource& answers, int year) {
    ReportDocument report;
    report.title = QStringLiteral("Sorvenal");
    report.pageFooter = QStringLiteral("Strana %1");
    report.marginMm = 14;
    report.keepTablesTogether = true;

    QString& html = report.html;
    html = QStringLiteral("<html><body>");
    html +=
        QStringLiteral("<p align=\"center\" style=\"font-size:16pt; font-weight:bold; margin-bottom:2px\">"
                       "DOTAZNÍK MERO</p>");
    html += QStringLiteral(
                "<p align=\"center\" style=\"font-size:10pt; margin-top:0px; margin-bottom:2px\">%1</p>")
                .arg(esc(year > 0 ? variant.survey.arg(year) : variant.survey.arg(QString()).trimmed()));
    html += QStringLiteral("<p align=\"center\" style=\"font-size:10pt; font-weight:bold; margin-top:0px; "
                           "margin-bottom:10px\">%1</p>")
                .arg(esc(variant.sphere));
    FormBuilder builder(variant, answers);
    // Every section of every tab goes through the one builder, so blocks and glue carry across tab
    // boundaries.
    for (const Tab& tab : variant.tabs)
        for (const Section& section : tab.sections)
            builder.section(section);
    builder.finish();
    html += builder.html;
    html += QStringLiteral("</body></html>");
    return report;
}

// The variant number is looked up in the delivered description; an unknown number gives an empty
// ReportDocument.
ReportDocument ReportEPKS(TData& data, int variant) {
    const Variant* v = QuestionnaireDescription::delivered().variant(variant);
    if (!v)
        return ReportDocument();
    // The lambda captures data by reference; it is used only during the QuestionnaireForm call
    // below. A table that is missing, inactive or empty gives nullptr, so its answers print empty.
    const AnswerSource answers = [&data](const ColumnRef& column) -> const Field* {
        Dataset* table = data.QuestionnaireTable(column.table);
        if (!table || !table->isActive() || table->isEmpty())
            return nullptr;
        return table->findField(column.column);
    };
    int year = 0;
    // The year is the ROK of TblEPKS's current record; when there is no record it stays 0, and the
    // survey line prints without a year.
    if (data.TblEPKS->isActive() && !data.TblEPKS->isEmpty())
        year = static_cast<int>(data.TblEPKS->fieldByName(QStringLiteral("ROK"))->asInteger());
    return QuestionnaireForm(*v, answers, year);
}

} // namespace mero
