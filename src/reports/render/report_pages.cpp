#include "reports/render/report_pages.h"

#include "data/errors.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QMap>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace mero {

namespace {

// Room for the page number under the body, in lines of the footer font.
constexpr double kFooterLines = 2.2;
constexpr qreal kEpsilon = 0.01;

// A stretch of the laid-out document that a page break must not cut.
struct Keep {
    qreal top;
    qreal bottom;
};

} // namespace

QFont ReportFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(9);
    return font;
}

QFont ReportFooterFont() {
    QFont font = ReportFont();
    font.setPointSizeF(8);
    return font;
}

std::unique_ptr<QTextDocument> ReportTextDocument(const ReportDocument& report) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(ReportFont());
    document->setHtml(report.html);
    return document;
}

void ApplyReportPageLayout(const ReportDocument& report, QPagedPaintDevice* device) {
    const double m = report.marginMm;
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                      report.orientation == ReportDocument::Orientation::Landscape
                                          ? QPageLayout::Landscape
                                          : QPageLayout::Portrait,
                                      QMarginsF(m, m, m, m), QPageLayout::Millimeter));
}

QList<QPair<qreal, qreal>> ReportPages::Paginate(QTextDocument* doc, qreal pageHeight, bool keepTables) {
    QList<QPair<qreal, qreal>> pages;
    const qreal total = doc->size().height();
    if (pageHeight <= 1) {
        pages.append({0, total});
        return pages;
    }
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    std::vector<Keep> keeps;
    // Per table, per row: the top of its first line and the bottom of its last.
    QHash<const QTextTable*, QMap<int, QPair<qreal, qreal>>> rows;
    QList<qreal> forced;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLayout* text = block.layout();
        if (!text)
            continue;
        // Line positions are relative to the layout; its bounding rectangle starts at its first line.
        const qreal origin = rect.top() - text->boundingRect().top();
        Keep span{rect.bottom(), rect.top()};
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            const qreal top = origin + line.y();
            span.top = qMin(span.top, top);
            span.bottom = qMax(span.bottom, top + line.height());
        }
        if (text->lineCount() == 0)
            span = Keep{rect.top(), rect.bottom()};
        const QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            forced.append(span.top);
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            forced.append(span.bottom);
        // An empty block draws nothing; the one Qt keeps after a table is even placed over the next
        // table. Neither is something a break could cut.
        if (block.text().isEmpty())
            continue;
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            keeps.push_back(Keep{origin + line.y(), origin + line.y() + line.height()});
        }
        // The row of each table the block lies in, the tables around a nested one too.
        QTextCursor cursor(block);
        const QTextTable* table = cursor.currentTable();
        int position = block.position();
        while (table && text->lineCount() > 0) {
            const QTextTableCell cell = table->cellAt(position);
            if (!cell.isValid())
                break;
            auto& tableRows = rows[table];
            auto it = tableRows.find(cell.row());
            if (it == tableRows.end()) {
                tableRows.insert(cell.row(), {span.top, span.bottom});
            } else {
                it->first = qMin(it->first, span.top);
                it->second = qMax(it->second, span.bottom);
            }
            position = table->firstPosition();
            table = qobject_cast<const QTextTable*>(table->parentFrame());
        }
    }
    // Table geometry. A break must fall between two rows, never on a cell: the painter draws a cell
    // that reaches into the page whole, so a cell cut by a break would appear on both pages. A row
    // reaches a cell padding above its first line and below its last, and two rows meet halfway
    // between their lines; the tables of the document meet in the same way.
    const QPaintDevice* device = layout->paintDevice();
    const qreal scale = device ? device->logicalDpiY() / 96.0 : 1.0;
    struct TableSpan {
        const QTextTable* table;
        QList<qreal> bounds; // bounds[i] .. bounds[i + 1] is the i-th row that has text
    };
    std::vector<TableSpan> spans;
    for (auto t = rows.cbegin(); t != rows.cend(); ++t) {
        const QTextTableFormat format = t.key()->format();
        const qreal pad = (format.cellPadding() + format.border()) * scale;
        TableSpan span{t.key(), {}};
        qreal previousBottom = 0;
        for (auto r = t->cbegin(); r != t->cend(); ++r) {
            span.bounds << (span.bounds.isEmpty() ? r->first - pad : (previousBottom + r->first) / 2);
            previousBottom = r->second;
        }
        span.bounds << previousBottom + pad;
        spans.push_back(span);
    }
    // Top-level tables that touch meet halfway too.
    std::vector<TableSpan*> topLevel;
    for (TableSpan& span : spans)
        if (span.table->parentFrame() == doc->rootFrame())
            topLevel.push_back(&span);
    std::sort(topLevel.begin(), topLevel.end(),
              [](const TableSpan* a, const TableSpan* b) { return a->bounds.first() < b->bounds.first(); });
    for (size_t i = 1; i < topLevel.size(); ++i) {
        qreal& previousEnd = topLevel[i - 1]->bounds.last();
        qreal& start = topLevel[i]->bounds.first();
        if (previousEnd > start)
            previousEnd = start = (previousEnd + start) / 2;
    }
    for (const TableSpan& span : spans) {
        for (int i = 0; i + 1 < span.bounds.size(); ++i)
            if (span.bounds[i + 1] - span.bounds[i] <= pageHeight)
                keeps.push_back(Keep{span.bounds[i], span.bounds[i + 1]});
        if (keepTables && span.table->parentFrame() == doc->rootFrame() &&
            span.bounds.last() - span.bounds.first() <= pageHeight)
            keeps.push_back(Keep{span.bounds.first(), span.bounds.last()});
    }
    std::sort(keeps.begin(), keeps.end(), [](const Keep& a, const Keep& b) { return a.top < b.top; });
    std::sort(forced.begin(), forced.end());

    qreal start = 0;
    while (pages.size() < 1000000) {
        qreal end = start + pageHeight;
        for (qreal f : std::as_const(forced))
            if (f > start + kEpsilon && f < end) {
                end = f;
                break;
            }
        // Move the break up to the top of whatever it would cut, until it cuts nothing. Only what
        // begins on this page can be cut by its end.
        const auto first = std::upper_bound(keeps.begin(), keeps.end(), start + kEpsilon,
                                            [](qreal y, const Keep& k) { return y < k.top; });
        for (bool moved = true; moved;) {
            moved = false;
            for (auto it = first; it != keeps.end() && it->top < end - kEpsilon; ++it) {
                if (it->bottom > end + kEpsilon) {
                    end = it->top;
                    moved = true;
                    break;
                }
            }
        }
        if (end >= total - kEpsilon) {
            pages.append({start, qMax(end, total)});
            break;
        }
        pages.append({start, end});
        start = end;
    }
    return pages;
}

ReportPages::ReportPages(const ReportDocument& report, std::unique_ptr<QTextDocument> document,
                         QPagedPaintDevice* device)
    : m_report(report), m_document(std::move(document)), m_device(device) {
    // Laid out for the device itself: no scaling, no margin or page numbers of the document's own. The
    // document is laid out as one long page and cut into pages here.
    m_document->documentLayout()->setPaintDevice(device);
    m_document->setDocumentMargin(0);
    const QRectF page = device->pageLayout().paintRectPixels(device->logicalDpiX());
    m_pageWidth = page.width();
    m_pageHeight = page.height();
    m_bodyHeight = m_pageHeight;
    if (!m_report.pageFooter.isEmpty())
        m_bodyHeight -= QFontMetricsF(ReportFooterFont(), device).height() * kFooterLines;
    m_document->setPageSize(QSizeF(m_pageWidth, -1));
    m_pages = Paginate(m_document.get(), m_bodyHeight, m_report.keepTablesTogether);
}

ReportPages::~ReportPages() = default;

int ReportPages::pageAt(qreal y) const {
    int found = 0;
    for (int i = 0; i < m_pages.size(); ++i)
        if (y >= m_pages[i].first - kEpsilon)
            found = i;
    return found;
}

void ReportPages::paintPage(QPainter& painter, int i, int number) const {
    const qreal top = m_pages[i].first;
    const qreal bottom = m_pages[i].second;
    painter.save();
    painter.setClipRect(QRectF(0, 0, m_pageWidth, bottom - top));
    painter.translate(0, -top);
    // Only what lies inside the page is drawn at all: a line of the next page is not drawn here
    // clipped away, where it would still be part of this page's text.
    m_document->drawContents(&painter, QRectF(0, top + 0.5, m_pageWidth, qMax<qreal>(0, bottom - top - 1)));
    painter.restore();
    if (!m_report.pageFooter.isEmpty()) {
        painter.save();
        painter.setFont(QFont(ReportFooterFont(), m_device));
        painter.setPen(Qt::black);
        const QRectF footer(0, m_bodyHeight, m_pageWidth, m_pageHeight - m_bodyHeight);
        painter.drawText(footer, Qt::AlignHCenter | Qt::AlignBottom, m_report.pageFooter.arg(number));
        painter.restore();
    }
}

namespace {

class ListSource : public ReportSource {
public:
    explicit ListSource(const QList<ReportDocument>& reports) : m_reports(reports) {}
    bool next(ReportDocument* report) override {
        if (m_next >= m_reports.size())
            return false;
        *report = m_reports.at(m_next++);
        return true;
    }

private:
    const QList<ReportDocument>& m_reports;
    int m_next = 0;
};

[[noreturn]] void cannotWrite(const QString& path, const QString& reason) {
    throw MeroError(
        QStringLiteral("Soubor nelze vytvořit. %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

void WriteReportPdf(const QList<ReportDocument>& reports, const QString& path) {
    ListSource source(reports);
    WriteReportPdf(source, path);
}

int WriteReportPdf(ReportSource& reports, const QString& path) {
    if (QFileInfo(path).isDir())
        cannotWrite(path, QStringLiteral("je to složka"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(path, file.errorString());
    int written = 0;
    {
        QPdfWriter writer(&file);
        // The resolution the printer uses for PDF, so the file has the pages the preview shows.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Lokální pořizovací program MERO"));
        QPainter painter;
        ReportDocument report;
        bool first = true;
        while (reports.next(&report)) {
            ApplyReportPageLayout(report, &writer);
            if (first) {
                writer.setTitle(report.title);
                if (!painter.begin(&writer))
                    cannotWrite(path, QStringLiteral("PDF nelze začít"));
            }
            ReportPages pages(report, ReportTextDocument(report), &writer);
            for (int i = 0; i < pages.count(); ++i) {
                if (!first && !writer.newPage())
                    cannotWrite(path, QStringLiteral("další stránku nelze přidat"));
                first = false;
                pages.paintPage(painter, i, i + 1);
                ++written;
            }
        }
        if (first) {
            // Nothing to write: an empty report still gives one (blank) page rather than no file.
            if (!painter.begin(&writer))
                cannotWrite(path, QStringLiteral("PDF nelze začít"));
            ++written;
        }
        painter.end();
    }
    if (file.error() != QFileDevice::NoError)
        cannotWrite(path, file.errorString());
    if (!file.commit())
        cannotWrite(path, file.errorString());
    return written;
}

} // namespace mero
