/*
 * Shows one report at a time in a single reusable preview window, where the user can zoom, page
 * through, search, print and save it as PDF. The static ShowReport creates the window held in
 * s_instance, or reuses it, and passes the report to setReport. setReport rebuilds the text
 * document, resets the search and refreshes the preview. The preview widget asks for pages through
 * paintRequested. paintPages lays out a clone of the document, with any search match highlighted,
 * for whatever printer it is given, so the preview, printing and the search's page lookup all use
 * the same layout path.
 */
#include "reports/ui/form_report.h"

#include "app/core/messages.h"
#include "data/errors.h"
#include "reports/render/report_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

namespace mero {

// Guarded pointer: the window deletes itself on close, which sets this to null, so the next
// ShowReport builds a new window.
QPointer<TFormReport> TFormReport::s_instance;

namespace {

// Forwards the core's show and hide requests to the static methods of the preview window; Install
// registers one static instance of it.
class PreviewService : public ReportPreview {
public:
    void showReport(const ReportDocument& report, bool modal) override {
        TFormReport::ShowReport(report, modal);
    }
    void hideReport() override { TFormReport::HideReport(); }
};

enum class Glyph { ZoomIn, ZoomOut, FitWidth, FitPage, Print, Find };

// Small toolbar pictures in the program's blue.
QIcon glyphIcon(Glyph glyph) {
    // Drawn at 32×32 on a transparent background; the toolbar shows it at its 16×16 icon size.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(16, 98, 154);
    QPen pen(blue, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (glyph) {
    // The three magnifier glyphs share the lens and the handle. The handle uses a thicker pen, and
    // the normal pen is then restored for the sign inside the lens: a minus for both zooms, a
    // vertical bar added only for ZoomIn, and nothing for Find.
    case Glyph::ZoomIn:
    case Glyph::ZoomOut:
    case Glyph::Find:
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(4, 4, 18, 18));
        p.setPen(QPen(blue, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 20), QPointF(28, 28));
        p.setPen(pen);
        if (glyph != Glyph::Find) {
            p.drawLine(QPointF(8.5, 13), QPointF(17.5, 13));
            if (glyph == Glyph::ZoomIn)
                p.drawLine(QPointF(13, 8.5), QPointF(13, 17.5));
        }
        break;
    case Glyph::FitWidth:
        p.setBrush(QColor(234, 244, 254));
        p.drawRect(QRectF(3, 7, 26, 18));
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
        p.drawLine(QPointF(8, 16), QPointF(11, 13));
        p.drawLine(QPointF(8, 16), QPointF(11, 19));
        p.drawLine(QPointF(24, 16), QPointF(21, 13));
        p.drawLine(QPointF(24, 16), QPointF(21, 19));
        break;
    case Glyph::FitPage:
        p.setBrush(QColor(234, 244, 254));
        p.drawRect(QRectF(8, 3, 16, 26));
        p.setPen(QPen(blue, 2));
        // Four text lines on the page outline, at y = 9, 13, 17 and 21.
        for (int y = 9; y <= 21; y += 4)
            p.drawLine(QPointF(12, y), QPointF(20, y));
        break;
    case Glyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 9));
        p.setBrush(QColor(234, 244, 254));
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 18, 14, 11));
        break;
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace

// The window owns this printer, and the preview, the print dialog and the search's page lookup all
// share it, so they lay out pages the same way.
TFormReport::TFormReport() : QDialog(nullptr), m_printer(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("FormReport"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own with a task-bar entry, minimise and maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    // Only a default: setReport replaces it with the report's own page layout before the first
    // preview.
    m_printer.setPageSize(QPageSize(QPageSize::A4));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ReportToolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setIconSize(QSize(16, 16));
    layout->addWidget(toolBar);

    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(QStringLiteral("ReportPages"));
    layout->addWidget(m_preview, 1);
    // Every repaint of the preview, zooming included, goes through paintPages with the preview's
    // printer.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { paintPages(printer); });
    // Keeps the page box and the "z N" label in step with the page count after each relayout.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &TFormReport::updatePageControls);

    // Builds a toolbar action. QStyle::SP_CustomBase stands for no standard icon, and the drawn
    // glyph is used instead if one is given. The first shortcut is appended to the tooltip in the
    // platform's notation, and the action is added to the window as well as to the toolbar.
    auto makeAction = [&](const QString& name, const QString& text, const QString& tip,
                          QStyle::StandardPixmap icon, const QList<QKeySequence>& keys, auto slot,
                          std::optional<Glyph> glyph = {}) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        if (icon != QStyle::SP_CustomBase)
            action->setIcon(style()->standardIcon(icon));
        else if (glyph)
            action->setIcon(glyphIcon(*glyph));
        action->setShortcuts(keys);
        QString hint = tip;
        if (!keys.isEmpty())
            hint += QStringLiteral(" (%1)").arg(keys.first().toString(QKeySequence::NativeText));
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, slot);
        toolBar->addAction(action);
        QWidget::addAction(action);
        return action;
    };

    makeAction(
        QStringLiteral("ActPrint"), QStringLiteral("Tisk..."), QStringLiteral("Vytisknout sestavu"),
        QStyle::SP_CustomBase, {QKeySequence::Print}, [this] { print(); }, Glyph::Print);
    makeAction(QStringLiteral("ActSavePdf"), QStringLiteral("PDF..."),
               QStringLiteral("Uložit sestavu do souboru PDF"), QStyle::SP_DialogSaveButton,
               {QKeySequence::Save}, [this] { savePdfAs(); });
    toolBar->addSeparator();
    // Ctrl+= is a second zoom-in key beside the standard one.
    makeAction(
        QStringLiteral("ActZoomIn"), QString(), QStringLiteral("Zvětšit"), QStyle::SP_CustomBase,
        {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] { m_preview->zoomIn(); },
        Glyph::ZoomIn);
    makeAction(
        QStringLiteral("ActZoomOut"), QString(), QStringLiteral("Zmenšit"), QStyle::SP_CustomBase,
        {QKeySequence::ZoomOut}, [this] { m_preview->zoomOut(); }, Glyph::ZoomOut);
    makeAction(
        QStringLiteral("ActFitWidth"), QString(), QStringLiteral("Přizpůsobit šířce okna"),
        QStyle::SP_CustomBase, {QKeySequence(Qt::CTRL | Qt::Key_W)}, [this] { m_preview->fitToWidth(); },
        Glyph::FitWidth);
    makeAction(
        QStringLiteral("ActFitPage"), QString(), QStringLiteral("Zobrazit celou stránku"),
        QStyle::SP_CustomBase, {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { m_preview->fitInView(); },
        Glyph::FitPage);
    toolBar->addSeparator();
    makeAction(QStringLiteral("ActFirstPage"), QString(), QStringLiteral("První stránka"),
               QStyle::SP_MediaSkipBackward, {QKeySequence(Qt::CTRL | Qt::Key_Home)},
               [this] { setCurrentPage(1); });
    // Page moves go through setCurrentPage, which clamps, so PageUp on page 1 stays on page 1.
    makeAction(QStringLiteral("ActPriorPage"), QString(), QStringLiteral("Předchozí stránka"),
               QStyle::SP_ArrowLeft, {QKeySequence(Qt::Key_PageUp)},
               [this] { setCurrentPage(currentPage() - 1); });
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("PageBox"));
    m_pageBox->setToolTip(QStringLiteral("Číslo stránky"));
    m_pageBox->setMinimum(1);
    // Without keyboard tracking, the value is taken when the user presses Enter or leaves the box,
    // not at every digit typed.
    m_pageBox->setKeyboardTracking(false);
    toolBar->addWidget(m_pageBox);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        // updatePageControls sets the value with signals blocked, so only the user's own changes
        // reach here; the check skips a jump to the page already shown.
        if (page != currentPage())
            setCurrentPage(page);
    });
    m_pageCountLabel = new QLabel(this);
    m_pageCountLabel->setObjectName(QStringLiteral("PageCountLabel"));
    m_pageCountLabel->setContentsMargins(4, 0, 4, 0);
    toolBar->addWidget(m_pageCountLabel);
    makeAction(QStringLiteral("ActNextPage"), QString(), QStringLiteral("Další stránka"),
               QStyle::SP_ArrowRight, {QKeySequence(Qt::Key_PageDown)},
               [this] { setCurrentPage(currentPage() + 1); });
    makeAction(QStringLiteral("ActLastPage"), QString(), QStringLiteral("Poslední stránka"),
               QStyle::SP_MediaSkipForward, {QKeySequence(Qt::CTRL | Qt::Key_End)},
               [this] { setCurrentPage(pageCount()); });
    toolBar->addSeparator();

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("SearchText"));
    m_searchEdit->setPlaceholderText(QStringLiteral("Hledaný text"));
    m_searchEdit->setClearButtonEnabled(true);
    m_searchEdit->setFixedWidth(170);
    m_searchEdit->setToolTip(QStringLiteral("Text, který se má v sestavě najít (Ctrl+F)"));
    toolBar->addWidget(m_searchEdit);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &TFormReport::searchNext);
    // Ctrl+F only moves the focus to the search box and selects its text; it has no toolbar
    // button, so it is added to the window alone.
    auto* focusSearch = new QAction(this);
    focusSearch->setShortcut(QKeySequence::Find);
    connect(focusSearch, &QAction::triggered, this, [this] {
        m_searchEdit->setFocus();
        m_searchEdit->selectAll();
    });
    QDialog::addAction(focusSearch);
    makeAction(
        QStringLiteral("ActFindNext"), QStringLiteral("Najít další"),
        QStringLiteral("Najít další výskyt textu"), QStyle::SP_CustomBase, {QKeySequence::FindNext},
        [this] { searchNext(); }, Glyph::Find);
    toolBar->addSeparator();
    makeAction(QStringLiteral("ActClose"), QStringLiteral("Zavřít"), QStringLiteral("Zavřít náhled"),
               QStyle::SP_DialogCloseButton, {}, [this] { close(); });

    // At most 960×900, shrunk to fit the primary screen's available area; without a primary
    // screen, a 1024×768 area is assumed.
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    resize(qMin(960, screen.width()), qMin(900, screen.height()));
}

TFormReport::~TFormReport() = default;

TFormReport* TFormReport::instance() {
    return s_instance;
}

void TFormReport::Install() {
    static PreviewService service;
    ReportPreview::setInstance(&service);
}

void TFormReport::ShowReport(const ReportDocument& report, bool modal) {
    // A window already shown is hidden before reuse because its modality and parent are set again
    // below, and Qt applies a changed modality only when the window is shown again.
    if (s_instance)
        s_instance->hide();
    else
        s_instance = new TFormReport();
    TFormReport* window = s_instance;
    window->setReport(report);
    if (modal) {
        window->setWindowModality(Qt::ApplicationModal);
        // Blocks until the window is closed; closing deletes the window, so s_instance is null
        // afterwards.
        window->exec();
    } else {
        window->setWindowModality(Qt::NonModal);
        // Beside a modal window (a questionnaire sheet) the preview stays usable only as a window of
        // that window's own; on its own it is a top-level window again.
        QWidget* modal = QApplication::activeModalWidget();
        // Keeps the preview from becoming its own owner when it is itself the active modal window.
        QWidget* owner = modal && modal != window ? modal : nullptr;
        // Reparented only when the owner changes; setParent hides the widget, so show follows, and
        // the Window flag keeps it a separate window rather than a child widget.
        if (window->parentWidget() != owner)
            window->setParent(owner, window->windowFlags() | Qt::Window);
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void TFormReport::HideReport() {
    if (s_instance)
        s_instance->hide();
}

void TFormReport::setReport(const ReportDocument& report) {
    // The order matters: the match positions refer to the previous document and are cleared with
    // it, and the printer gets the report's page layout before updatePreview lays out the pages.
    m_report = report;
    setWindowTitle(report.title);
    m_document = ReportTextDocument(report);
    m_searchText.clear();
    m_matchStart = m_matchEnd = -1;
    m_matchPage = 0;
    m_searchEdit->clear();
    applyPageLayout(&m_printer);
    m_preview->updatePreview();
    m_preview->setCurrentPage(1);
    m_preview->fitToWidth();
    updatePageControls();
}

// The page layout comes from the report, and the title becomes the printer's document name.
void TFormReport::applyPageLayout(QPrinter* printer) const {
    ApplyReportPageLayout(m_report, printer);
    printer->setDocName(m_report.title);
}

std::unique_ptr<ReportPages> TFormReport::layoutFor(QPrinter* printer) const {
    // A clone is laid out so that the highlight never touches m_document, whose positions findNext
    // and matchText rely on; without a document, an empty one is laid out.
    auto doc = std::unique_ptr<QTextDocument>(m_document ? m_document->clone() : new QTextDocument());
    // The highlight goes in before the pages are laid out.
    if (m_matchStart >= 0) {
        QTextCursor cursor(doc.get());
        cursor.setPosition(m_matchStart);
        cursor.setPosition(m_matchEnd, QTextCursor::KeepAnchor);
        QTextCharFormat mark;
        mark.setBackground(QColor(255, 214, 0));
        cursor.mergeCharFormat(mark);
    }
    return std::make_unique<ReportPages>(m_report, std::move(doc), printer);
}

void TFormReport::paintPages(QPrinter* printer) const {
    // Laid out anew for this printer, so the preview, printing and PDF each get pages for their
    // own device.
    const auto pages = layoutFor(printer);
    QPainter painter;
    // If painting cannot start on the printer, nothing is drawn.
    if (!painter.begin(printer))
        return;
    // Pages chosen in the print dialog: only those are printed.
    const QPageRanges ranges =
        printer->printRange() == QPrinter::PageRange ? printer->pageRanges() : QPageRanges();
    // A page break comes before every printed page except the first. For pages 2–3 of a five-page
    // report, indexes 1 and 2 are painted with one newPage between them. With all pages chosen,
    // the range list is empty and every page is painted.
    bool first = true;
    for (int i = 0; i < pages->count(); ++i) {
        if (!ranges.isEmpty() && !ranges.contains(i + 1))
            continue;
        if (!first)
            printer->newPage();
        first = false;
        pages->paintPage(painter, i, i + 1);
    }
    painter.end();
}

int TFormReport::pageCount() const {
    return m_preview->pageCount();
}

int TFormReport::currentPage() const {
    return m_preview->currentPage();
}

void TFormReport::setCurrentPage(int page) {
    // Clamped to the range 1 to the page count, with the count taken as at least 1: in a five-page
    // report 0 becomes 1 and 7 becomes 5, and an empty preview stays on page 1.
    m_preview->setCurrentPage(qBound(1, page, qMax(1, pageCount())));
    updatePageControls();
}

void TFormReport::updatePageControls() {
    const int count = qMax(1, pageCount());
    // Blocks the page box's valueChanged, which would otherwise call setCurrentPage and come back
    // here.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setMaximum(count);
    m_pageBox->setValue(qBound(1, currentPage(), count));
    m_pageCountLabel->setText(QStringLiteral("z %1").arg(count));
}

bool TFormReport::findNext(const QString& text) {
    if (!m_document)
        return false;
    int from = 0;
    // Repeating the same text continues after the end of the last match. A new text, or the same
    // text after a miss (m_matchEnd is then -1), starts at position 0. Example: if "mzda" was
    // found at 120–124, the next call searches from 124.
    if (text == m_searchText && m_matchEnd >= 0)
        from = m_matchEnd;
    m_searchText = text;
    // QTextDocument::find without flags ignores case; an empty text counts as not found.
    QTextCursor found = text.isEmpty() ? QTextCursor() : m_document->find(text, from);
    if (found.isNull()) {
        const bool hadMatch = m_matchStart >= 0;
        m_matchStart = m_matchEnd = -1;
        m_matchPage = 0;
        // The preview is repainted only when a highlight was shown, so that the highlight
        // disappears.
        if (hadMatch)
            m_preview->updatePreview();
        TMessages::Info(QStringLiteral("Hledaný text nebyl nalezen."));
        return false;
    }
    m_matchStart = found.selectionStart();
    m_matchEnd = found.selectionEnd();

    // The page of the match in the layout the preview paints.
    const auto pages = layoutFor(&m_printer);
    QTextDocument* doc = pages->document();
    const QTextBlock block = doc->findBlock(m_matchStart);
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    // The match's height on the page is its block's top plus the top of the line holding the match
    // within that block. This places a match on a later line of a long block that crosses a page
    // break on the right page.
    double y = blockRect.top();
    if (QTextLayout* layout = block.layout()) {
        const QTextLine line = layout->lineForTextPosition(m_matchStart - block.position());
        if (line.isValid())
            y += line.y();
    }
    // pageAt counts from 0, while matchPage and the preview count from 1.
    m_matchPage = pages->pageAt(y) + 1;
    // Repaints first so the highlight is drawn, then turns to its page.
    m_preview->updatePreview();
    setCurrentPage(m_matchPage);
    return true;
}

QString TFormReport::matchText() const {
    if (!m_document || m_matchStart < 0)
        return QString();
    // Read from m_document, not the highlighted clone; both hold the same text, so the stored
    // positions fit either.
    QTextCursor cursor(m_document.get());
    cursor.setPosition(m_matchStart);
    cursor.setPosition(m_matchEnd, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

void TFormReport::searchNext() {
    const QString text = m_searchEdit->text();
    // An empty box gives no "not found" message; it only puts the cursor in the box.
    if (text.isEmpty()) {
        m_searchEdit->setFocus();
        return;
    }
    findNext(text);
}

void TFormReport::print() {
    QPrintDialog dialog(&m_printer, this);
    dialog.setWindowTitle(QStringLiteral("Tisk"));
    // Limits the dialog's page range to the report's pages; an empty preview still offers page 1.
    dialog.setMinMax(1, qMax(1, pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Prints through paintRequested, so paintPages runs with the printer as the dialog left it,
    // including the chosen page range.
    m_preview->print();
    // The print dialog may have changed the printer's paper and pages; the preview keeps the report's
    // own and shows all pages.
    m_printer.setPrintRange(QPrinter::AllPages);
    m_printer.setPageRanges(QPageRanges());
    applyPageLayout(&m_printer);
    m_preview->updatePreview();
}

bool TFormReport::saveAsPdf(const QString& path) {
    try {
        // WriteReportPdf takes a list of reports; the one shown is passed alone.
        WriteReportPdf(QList<ReportDocument>{m_report}, path);
    } catch (const MeroError& e) {
        // Only MeroError is caught here; the path is shown with the platform's separators, and the
        // call returns false.
        TMessages::Error(QStringLiteral("Soubor \"%1\" nelze uložit.\n[%2]")
                             .arg(QDir::toNativeSeparators(path), e.message()));
        return false;
    }
    return true;
}

void TFormReport::savePdfAs() {
    QString name = m_report.title;
    // Characters that Windows file names cannot contain become underscores, so the title "Mzdy
    // 1/2" gives "Mzdy 1_2.pdf"; a blank result falls back to "sestava".
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]"));
    name.replace(unsafe, QStringLiteral("_"));
    if (name.trimmed().isEmpty())
        name = QStringLiteral("sestava");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Uložit jako PDF"),
                                                      QDir(folder).filePath(name + QStringLiteral(".pdf")),
                                                      QStringLiteral("Dokument PDF (*.pdf)"));
    // An empty path means the user cancelled the dialog.
    if (path.isEmpty())
        return;
    // The extension is added only when it is missing, compared without regard to case, so
    // "zprava.PDF" stays as it is and "zprava" becomes "zprava.pdf".
    saveAsPdf(path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? path
                                                                        : path + QStringLiteral(".pdf"));
}

} // namespace mero
