/*
 * Turns check result rows into the error protocol, once as an HTML report document and once as
 * plain text. Both forms share walk, which finds group changes between neighbouring rows and calls
 * the band callbacks of a ProtocolBands. Each form fills those callbacks with lambdas that append
 * to its own string. A group is a run of adjacent rows with equal keys, so the rows must come
 * sorted by year, union, agreement and severity for each group to print once. The TCheckResults
 * overloads pass on their Rows().
 */
#include "reports/check_protocol.h"

#include "checks/check_results.h"

#include <algorithm>

#include <functional>

namespace mero {

namespace {

// Serves as the HTML title, the first heading and the text title, whose length also sets the '='
// underline.
const QString kTitle = QStringLiteral("Sorvenal - chybový výstup");

// Walks the sorted rows and reports the group bands of the protocol in print order.
struct ProtocolBands {
    // walk calls all six callbacks without a check, so each form sets every one; an unset
    // std::function would throw std::bad_function_call.
    std::function<void(const TCheckResult&)> unionHeader;     // [ROK][ID_SVAZ]
    std::function<void(const TCheckResult&)> agreementHeader; // [ID]
    std::function<void(const TCheckResult&)> severityHeader;  // [ZAVAZNOST]
    std::function<void(const TCheckResult&)> line;
    std::function<void(int count)> severityFooter;
    std::function<void(int count)> agreementFooter;
};

// The keys nest: a new union forces a new agreement and severity, so headers come outer to inner
// and footers inner to outer. Example: rows (A,Z), (A,Z), (A,V) of one union and agreement print
// union, agreement and Z headers, two lines, a severity footer of 2, then a V header, a line, a
// severity footer of 1 and an agreement footer of 3. Unions get no footer.
void walk(const TCheckResultRows& rows, const ProtocolBands& bands) {
    int severityCount = 0;
    int agreementCount = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TCheckResult& row = rows[i];
        // prev is null only for the first row, where newUnion is true, so the || short-circuits
        // before prev is dereferenced.
        const TCheckResult* prev = i > 0 ? &rows[i - 1] : nullptr;
        const bool newUnion = !prev || prev->ROK != row.ROK || prev->ID_SVAZ != row.ID_SVAZ;
        const bool newAgreement = newUnion || prev->ID != row.ID;
        const bool newSeverity = newAgreement || prev->ZAVAZNOST != row.ZAVAZNOST;
        if (newUnion)
            bands.unionHeader(row);
        if (newAgreement) {
            bands.agreementHeader(row);
            agreementCount = 0;
        }
        if (newSeverity) {
            bands.severityHeader(row);
            severityCount = 0;
        }
        bands.line(row);
        ++severityCount;
        ++agreementCount;

        // Mirrors the header tests on the next row; the last row has no next and closes every open
        // group.
        const TCheckResult* next = i + 1 < rows.size() ? &rows[i + 1] : nullptr;
        const bool endUnion = !next || next->ROK != row.ROK || next->ID_SVAZ != row.ID_SVAZ;
        const bool endAgreement = endUnion || next->ID != row.ID;
        const bool endSeverity = endAgreement || next->ZAVAZNOST != row.ZAVAZNOST;
        if (endSeverity)
            bands.severityFooter(severityCount);
        if (endAgreement)
            bands.agreementFooter(agreementCount);
    }
}

// CRLF is replaced before LF, so a Windows line break becomes one <br/> and no stray CR is left.
QString esc(const QString& text) {
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1String("\r\n"), QLatin1String("<br/>"));
    out.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return out;
}

// Shared by both forms so that the agreement headings read the same.
QString agreementCaption(const TCheckResult& row) {
    return QStringLiteral("Zaměstnavatel: %1, ZO OS: %2").arg(row.SUBJEKT1, row.SUBJEKT2);
}

} // namespace

ReportDocument CheckProtocolDocument(const TCheckResults& results) {
    return CheckProtocolDocument(results.Rows());
}

QString CheckProtocolText(const TCheckResults& results) {
    return CheckProtocolText(results.Rows());
}

ReportDocument CheckProtocolDocument(const TCheckResultRows& rows) {
    ReportDocument report;
    report.title = kTitle;
    report.pageFooter = QStringLiteral("Strana %1");

    const QString unionStyle = QStringLiteral("font-size: 11pt; font-weight: bold; padding-top: 10px; "
                                              "border-bottom: 1px solid #10629a; color: #10629a;");
    const QString agreementStyle = QStringLiteral("font-weight: bold; padding-top: 6px;");
    const QString severityStyle = QStringLiteral("font-style: italic; font-weight: bold; padding-top: 4px;");
    const QString countStyle = QStringLiteral("font-style: italic; padding-bottom: 4px;");
    const QString totalStyle = QStringLiteral("font-weight: bold; padding-bottom: 8px;");

    QString html;
    // A rough guess of about 200 characters per result line, to cut down reallocations while
    // appending.
    html.reserve(256 + static_cast<qsizetype>(rows.size()) * 200);
    html += QStringLiteral("<html><head><meta charset=\"utf-8\"/><title>%1</title></head>"
                           "<body style=\"font-family: 'DejaVu Sans', sans-serif; font-size: 9pt;\">")
                .arg(esc(kTitle));
    html += QStringLiteral("<p style=\"font-size: 14pt; font-weight: bold; margin-bottom: 8px;\">%1</p>").arg(esc(kTitle));
    // The column widths stand on the cells of every result line: the rich-text engine takes a
    // column's width from its cells (not from <col>), and without them all three come out equal.
    html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">");
    // Footer rows leave the code column empty and span the text and value columns.
    const auto count = [&](const QString& label, int n, const QString& style) {
        html += QStringLiteral("<tr><td></td><td colspan=\"2\" style=\"%1\">%2 %3</td></tr>")
                    .arg(style, esc(label))
                    .arg(n);
    };
    ProtocolBands bands;
    // The union name spans the first two columns and the year sits right-aligned in the third.
    bands.unionHeader = [&](const TCheckResult& r) {
        html += QStringLiteral("<tr><td colspan=\"2\" style=\"%1\">%2</td>"
                               "<td align=\"right\" style=\"%1\">rok %3</td></tr>")
                    .arg(unionStyle, esc(r.SVAZ))
                    .arg(r.ROK);
    };
    bands.agreementHeader = [&](const TCheckResult& r) {
        html += QStringLiteral("<tr><td colspan=\"3\" style=\"%1\">%2</td></tr>").arg(agreementStyle, esc(agreementCaption(r)));
    };
    bands.severityHeader = [&](const TCheckResult& r) {
        html += QStringLiteral("<tr><td colspan=\"3\" style=\"%1\">%2</td></tr>").arg(severityStyle, esc(r.ZAVAZNOST));
    };
    // Only these cells carry the 9/75/16 per cent widths that the comment above relies on.
    bands.line = [&](const TCheckResult& r) {
        html += QStringLiteral("<tr><td width=\"9%\">") + esc(r.KOD) + QStringLiteral("</td><td width=\"75%\">") +
                esc(r.TEXT) + QStringLiteral("</td><td width=\"16%\">") + esc(r.HODNOTA) + QStringLiteral("</td></tr>");
    };
    bands.severityFooter = [&](int n) { count(QStringLiteral("Počet chyb:"), n, countStyle); };
    bands.agreementFooter = [&](int n) { count(QStringLiteral("Celkový počet chyb:"), n, totalStyle); };
    walk(rows, bands);
    html += QStringLiteral("</table></body></html>");
    report.html = html;
    return report;
}

QString CheckProtocolText(const TCheckResultRows& rows) {
    QString out;
    out += kTitle + QLatin1Char('\n');
    out += QString(kTitle.size(), QLatin1Char('=')) + QLatin1Char('\n');
    ProtocolBands bands;
    bands.unionHeader = [&](const TCheckResult& r) {
        const QString right = QStringLiteral("rok %1").arg(r.ROK);
        // Pads the union line so the year ends at column 100, with at least two spaces. Example: a
        // 30-character name and "rok 2023" (8) give a gap of 62. A 95-character name gets the
        // minimum gap of 2.
        const int gap = std::max(2, 100 - static_cast<int>(r.SVAZ.size() + right.size()));
        out += QLatin1Char('\n') + r.SVAZ + QString(gap, QLatin1Char(' ')) + right + QLatin1Char('\n');
    };
    bands.agreementHeader = [&](const TCheckResult& r) { out += agreementCaption(r) + QLatin1Char('\n'); };
    bands.severityHeader = [&](const TCheckResult& r) { out += QStringLiteral("  ") + r.ZAVAZNOST + QLatin1Char('\n'); };
    // Line breaks in the text and value become spaces, so each result stays on one line. The code
    // is padded to 10 characters but not cut. The value and its two spaces are left out when
    // empty.
    bands.line = [&](const TCheckResult& r) {
        QString text = r.TEXT;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += QStringLiteral("    ") + r.KOD.leftJustified(10) + QStringLiteral("  ") + text;
        if (!r.HODNOTA.isEmpty()) {
            QString value = r.HODNOTA;
            value.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += QStringLiteral("  ") + value;
        }
        out += QLatin1Char('\n');
    };
    bands.severityFooter = [&](int n) { out += QStringLiteral("  Počet chyb: %1\n").arg(n); };
    bands.agreementFooter = [&](int n) { out += QStringLiteral("Celkový počet chyb: %1\n").arg(n); };
    walk(rows, bands);
    return out;
}

} // namespace mero
