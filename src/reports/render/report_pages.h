#pragma once

// Reports on paper: a report's HTML laid out for a printer or a PDF writer, cut into pages between
// lines and table rows (and, where the report asks, between whole tables), each page drawn with its
// page number at the foot. The preview window, printing and the PDF files of mero-admin all go
// through here, so the pages are the same everywhere.

#include "reports/report_document.h"

#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextDocument>

#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace mero {

// The font of report text.
QFont ReportFont();
// The font of the page numbers.
QFont ReportFooterFont();

// The report's HTML as a text document in the report font.
std::unique_ptr<QTextDocument> ReportTextDocument(const ReportDocument& report);

// A4 in the report's orientation, its margins, its title as the document name.
void ApplyReportPageLayout(const ReportDocument& report, QPagedPaintDevice* device);

class ReportPages {
public:
    // Lays the document out for the device's page rectangle (ApplyReportPageLayout first) and cuts it
    // into pages. The device must outlive this object.
    ReportPages(const ReportDocument& report, std::unique_ptr<QTextDocument> document,
                QPagedPaintDevice* device);
    ~ReportPages();

    int count() const { return m_pages.size(); }
    // Top and bottom of page i (0-based) in the document.
    QPair<qreal, qreal> page(int i) const { return m_pages.at(i); }
    const QList<QPair<qreal, qreal>>& pages() const { return m_pages; }
    QTextDocument* document() const { return m_document.get(); }
    // The page (0-based) holding document position y.
    int pageAt(qreal y) const;

    // Draws page i at the painter's origin (the device's paint rectangle), with "pageFooter" numbered
    // number at its foot.
    void paintPage(QPainter& painter, int i, int number) const;

    // Cuts a document laid out as one long page into pages of at most pageHeight: no line and no table
    // row shorter than a page is cut in two; with keepTables, no top-level table shorter than a page
    // either. Forced page breaks are honoured.
    static QList<QPair<qreal, qreal>> Paginate(QTextDocument* document, qreal pageHeight,
                                               bool keepTables = false);

private:
    ReportDocument m_report;
    std::unique_ptr<QTextDocument> m_document;
    QPagedPaintDevice* m_device;
    qreal m_pageWidth = 0;
    qreal m_pageHeight = 0; // the whole paint rectangle
    qreal m_bodyHeight = 0; // without the footer
    QList<QPair<qreal, qreal>> m_pages;
};

// Writes the reports one after another into one PDF file, each starting on a new page and numbering
// its own pages from 1. The file appears only when complete: it is written beside the target under a
// temporary name and renamed at the end. Throws MeroError with a Czech message when the file cannot be
// written; the target is then left as it was.
void WriteReportPdf(const QList<ReportDocument>& reports, const QString& path);

// The same, each report made only when its turn comes (for long runs: one document in memory at a time).
// next() returns false when there is no further report.
class ReportSource {
public:
    virtual ~ReportSource() = default;
    virtual bool next(ReportDocument* report) = 0;
};
// Returns the number of pages written.
int WriteReportPdf(ReportSource& reports, const QString& path);

} // namespace mero
