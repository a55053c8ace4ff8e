/*
 * Builds the program's main window: a title picture, a guide panel with an HTML text for each
 * step, a menu of the three steps on the left, the MDI client area that is registered with TForms
 * as the main frame, a back and next bar and a status bar. Clicks on the menu labels and pictures
 * arrive through the window's own eventFilter and keyboard shortcuts through window actions, and
 * both end in ShowStep. ShowStep runs the save hook before leaving step 1, highlights the step's
 * label, loads the guide text and then calls the step's show hook, or shows a generic window for
 * that step when no hook is set. The hooks are std::function members set from outside, and
 * m_currentStep drives the back and next links and the close question.
 */
#include "app/form_main.h"

#include "app/core/messages.h"
#include "app/core/startup.h"
#include "app/core/system.h"
#include "app/editor_conventions.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/sql_utils.h"
#include "reports/ui/form_report.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBrowser>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in this function outside
// mero. The constructor calls it before any ":/" picture is loaded.
static void initGuiResources() {
    Q_INIT_RESOURCE(gui);
}

namespace mero {

namespace {

// kBlue is the normal colour of the link labels, and kRed marks the current step.
const QColor kBlue(16, 98, 154);
const QColor kRed(239, 61, 66);
const QColor kMenuBackground(234, 244, 254);
const QColor kMenuLine(200, 218, 238);
const QColor kGrey(147, 147, 147);

// Both arrays are indexed by step minus one; the names are resource file names under :/guide/.
const char* const kGuideNames[3] = {"IDENTIFIKACE", "PORIZENI_DAT", "ODESLANI_DAT"};
const char* const kGuideCaptions[3] = {"Identifikace", "Pořízení dat z kolektivní smlouvy",
                                       "Odeslání dat ke zpracování"};

// A panel that paints its picture stretched over the whole area.
class PicturePanel : public QWidget {
public:
    // The pixmap is loaded from the resource path when the panel is built.
    PicturePanel(const QString& picture, QWidget* parent) : QWidget(parent), m_picture(picture) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretched to the panel's whole rectangle without keeping its aspect ratio.
        p.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
};

// width is the thickness of the strip. The background fill is what paints the colour, since the
// frame itself draws nothing.
QFrame* line(QWidget* parent, Qt::Orientation orientation, int width, const QColor& colour) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, colour);
    frame->setPalette(pal);
    if (orientation == Qt::Horizontal)
        frame->setFixedHeight(width);
    else
        frame->setFixedWidth(width);
    return frame;
}

void setBackground(QWidget* w, const QColor& colour) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    // Base is set as well as Window, so text areas and views take the colour too, not only plain
    // widgets.
    pal.setColor(QPalette::Base, colour);
    w->setPalette(pal);
}

void setTextColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    // WindowText colours labels and Text colours editors, so this works for either kind of widget.
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

QLabel* pictureLabel(const QString& name, const QString& resource, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(QPixmap(resource));
    // When the resource fails to load, the label keeps a 24×24 size so the layout does not
    // collapse.
    label->setFixedSize(label->pixmap().size().isEmpty() ? QSize(24, 24) : label->pixmap().size());
    return label;
}

// A step window of a form that is not part of this version yet.
class TFormStepPending : public QWidget {
public:
    // The object name carries the step number, for example FormStepPending2. The centred text
    // repeats the window title, and the stretches above and below keep it in the middle
    // vertically.
    TFormStepPending(int step, const QString& title) {
        setObjectName(QStringLiteral("FormStepPending%1").arg(step));
        setWindowTitle(QStringLiteral("%1 – tento krok bude doplněn později").arg(title));
        setBackground(this, Qt::white);
        auto* layout = new QVBoxLayout(this);
        auto* text = new QLabel(windowTitle(), this);
        text->setObjectName(QStringLiteral("PendingText"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        QFont font = text->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        text->setFont(font);
        setTextColour(text, kGrey);
        layout->addStretch();
        layout->addWidget(text);
        layout->addStretch();
    }
};

} // namespace

// Delegates to the constructor that builds the widgets, so m_labelInfo already exists when
// FormCreate fills it. The default refresh hook re-reads the registrations only while that dataset
// is open; setRefreshAgreements replaces it.
TFormMain::TFormMain(TData& data, QWidget* parent) : TFormMain(parent) {
    FormCreate(data);
    Dataset* registrations = data.TblEPKS;
    m_refreshAgreements = [registrations] {
        if (registrations && registrations->isActive())
            registrations->refresh();
    };
}

// The window opens maximized; 800×600 is its size once restored.
TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    initGuiResources();
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    resize(800, 600);
    setMinimumSize(640, 480);
    setWindowState(windowState() | Qt::WindowMaximized);
    TFormReport::Install();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    setBackground(central, Qt::white);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitlePanel());
    layout->addWidget(buildGuidePanel());
    layout->addWidget(line(central, Qt::Horizontal, 3, kMenuLine));

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(buildMenu());
    middle->addWidget(line(central, Qt::Vertical, 3, kMenuLine));
    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_clientArea = new QMdiArea(central);
    m_clientArea->setObjectName(QStringLiteral("ClientArea"));
    m_clientArea->setBackground(Qt::white);
    m_clientArea->setFrameShape(QFrame::NoFrame);
    m_clientArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_clientArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    right->addWidget(m_clientArea, 1);
    right->addWidget(buildNavigationBar());
    middle->addLayout(right, 1);
    layout->addLayout(middle, 1);
    layout->addWidget(buildStatusBar());
    setCentralWidget(central);
    // Only after this do TForms::AdoptChild and ShowChild place child forms in this area.
    TForms::SetMainFrame(m_clientArea);

    // The keyboard reaches every step too.
    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { LabelIdentifikaceClick(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_2), [this] { LabelPorizeniDatClick(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_3), [this] { LabelOdeslaniDatClick(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { LabelZpetClick(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { LabelDalsiClick(); });
}

TFormMain::~TFormMain() {
    // Clears the registration only if it still points at this window's area, so an area registered
    // later is kept.
    if (TForms::MainFrame() == m_clientArea)
        TForms::SetMainFrame(nullptr);
}

const QColor& TFormMain::LabelColour() {
    return kBlue;
}

const QColor& TFormMain::HighlightColour() {
    return kRed;
}

// The label is made without a parent, and the layout it is added to becomes its owner. The event
// filter sends its left clicks to eventFilter, which finds the action by the object name.
QLabel* TFormMain::makeLink(const QString& name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    setTextColour(label, kBlue);
    label->installEventFilter(this);
    return label;
}

QWidget* TFormMain::buildTitlePanel() {
    auto* panel = new PicturePanel(QStringLiteral(":/pictures/title.png"), this);
    panel->setObjectName(QStringLiteral("TitlePanel"));
    panel->setFixedHeight(46);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(12, 0, 12, 0);
    auto* title = new QLabel(QStringLiteral("Lokální pořizovací program MERO "), panel);
    title->setObjectName(QStringLiteral("LabelTitle"));
    // If that family is not installed, the Serif style hint lets Qt fall back to some serif font.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(29);
    title->setFont(font);
    setTextColour(title, kBlue);
    layout->addWidget(title);
    layout->addStretch();
    return panel;
}

QWidget* TFormMain::buildGuidePanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("GuidePanel"));
    panel->setFixedHeight(115);
    setBackground(panel, Qt::white);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 8, 4);
    layout->setSpacing(0);
    auto* picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("ImageGuide"));
    // The same width as the step menu, so the picture lines up with the menu below it.
    picture->setFixedWidth(230);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QPixmap(QStringLiteral(":/pictures/guide.png")));
    layout->addWidget(picture);
    auto* text = new QVBoxLayout();
    text->setContentsMargins(3, 6, 0, 0);
    text->setSpacing(2);
    m_guideCaption = new QLabel(panel);
    m_guideCaption->setObjectName(QStringLiteral("LabelGuideCaption"));
    QFont font = m_guideCaption->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() + 1);
    m_guideCaption->setFont(font);
    setTextColour(m_guideCaption, kBlue);
    text->addWidget(m_guideCaption);
    m_guideViewer = new QTextBrowser(panel);
    m_guideViewer->setObjectName(QStringLiteral("GuideViewer"));
    m_guideViewer->setReadOnly(true);
    // Links do not navigate, so the guide text stays in place. NoFocus keeps Tab and the Enter
    // focus moves away from the viewer, and the scroll bar is always on so the text width does not
    // change between documents.
    m_guideViewer->setOpenLinks(false);
    m_guideViewer->setFrameShape(QFrame::NoFrame);
    m_guideViewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_guideViewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_guideViewer->setFocusPolicy(Qt::NoFocus);
    m_guideViewer->document()->setDocumentMargin(2);
    text->addWidget(m_guideViewer, 1);
    layout->addLayout(text, 1);
    return panel;
}

QWidget* TFormMain::buildMenu() {
    auto* menu = new QWidget(this);
    menu->setObjectName(QStringLiteral("StepMenu"));
    menu->setFixedWidth(230);
    setBackground(menu, kMenuBackground);
    auto* layout = new QVBoxLayout(menu);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // One row per menu entry. target points at the member that receives the entry's label, and a
    // null description gives a row with a single line.
    struct Entry {
        const char* name;
        const char* label;
        const char* description;
        const char* picture;
        const char* shortcut;
        QLabel** target;
    };
    const Entry entries[] = {
        {"LabelIdentifikace", "1. Identifikace", "identifikace zaměstnavatele a základní organizace", "step1",
         "Ctrl+1", &m_labelIdentifikace},
        {"LabelPorizeniDat", "2. Kolektivní smlouvy", "seznam evidovaných kolektivních smluv", "step2",
         "Ctrl+2", &m_labelPorizeniDat},
        {"LabelOdeslaniDat", "3. Odeslání dat", "odeslání dat ke zpracování", "step3", "Ctrl+3",
         &m_labelOdeslaniDat},
        {"LabelKonec", "Ukončit program", nullptr, "exit", "Alt+F4", &m_labelKonec},
    };
    for (const Entry& e : entries) {
        auto* item = new QWidget(menu);
        item->setObjectName(QString::fromLatin1(e.name) + QStringLiteral("Item"));
        auto* grid = new QGridLayout(item);
        grid->setContentsMargins(10, 9, 8, 9);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(1);
        QLabel* picture =
            pictureLabel(QString::fromLatin1(e.name) + QStringLiteral("Image"),
                         QStringLiteral(":/pictures/%1.png").arg(QLatin1String(e.picture)), item);
        picture->setCursor(Qt::PointingHandCursor);
        picture->installEventFilter(this);
        // The picture carries the entry's name in this property, so eventFilter treats a click on
        // it as a click on the label.
        picture->setProperty("meroLink", QString::fromLatin1(e.name));
        // With a description, the picture spans both rows of the grid; the exit entry has none, so
        // it spans one.
        grid->addWidget(picture, 0, 0, e.description ? 2 : 1, 1, Qt::AlignTop);
        QLabel* label = makeLink(QString::fromLatin1(e.name), QString::fromUtf8(e.label));
        // For example "1. Identifikace (Ctrl+1)". The shortcut text is only shown here; no action
        // in this window is bound to Alt+F4.
        label->setToolTip(
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(e.label), QLatin1String(e.shortcut)));
        grid->addWidget(label, 0, 1);
        if (e.description) {
            auto* description = new QLabel(QString::fromUtf8(e.description), item);
            description->setObjectName(QString::fromLatin1(e.name) + QStringLiteral("Description"));
            description->setWordWrap(true);
            QFont font = description->font();
            font.setPointSizeF(font.pointSizeF() - 1);
            description->setFont(font);
            setTextColour(description, kGrey);
            grid->addWidget(description, 1, 1);
        }
        grid->setColumnStretch(1, 1);
        *e.target = label;
        layout->addWidget(item);
        layout->addWidget(line(menu, Qt::Horizontal, 3, kMenuLine));
    }
    layout->addStretch();
    return menu;
}

QWidget* TFormMain::buildNavigationBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("NavigationBar"));
    bar->setFixedHeight(32);
    setBackground(bar, kMenuBackground);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(6);
    // The back and next pictures have no link property, so eventFilter recognises them by their
    // object names ImageZpet and ImageDalsi.
    m_imageZpet = pictureLabel(QStringLiteral("ImageZpet"), QStringLiteral(":/pictures/back.png"), bar);
    m_imageZpet->setCursor(Qt::PointingHandCursor);
    m_imageZpet->installEventFilter(this);
    m_labelZpet = makeLink(QStringLiteral("LabelZpet"), QStringLiteral("Zpět"));
    m_labelZpet->setToolTip(QStringLiteral("Předchozí krok (Alt+šipka vlevo)"));
    m_imageZpet->setToolTip(m_labelZpet->toolTip());
    m_labelDalsi = makeLink(QStringLiteral("LabelDalsi"), QStringLiteral("Další"));
    m_labelDalsi->setToolTip(QStringLiteral("Další krok (Alt+šipka vpravo)"));
    m_imageDalsi = pictureLabel(QStringLiteral("ImageDalsi"), QStringLiteral(":/pictures/next.png"), bar);
    m_imageDalsi->setCursor(Qt::PointingHandCursor);
    m_imageDalsi->installEventFilter(this);
    m_imageDalsi->setToolTip(m_labelDalsi->toolTip());
    layout->addWidget(m_imageZpet);
    layout->addWidget(m_labelZpet);
    layout->addStretch();
    layout->addWidget(m_labelDalsi);
    layout->addWidget(m_imageDalsi);
    return bar;
}

QWidget* TFormMain::buildStatusBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("StatusPanel"));
    bar->setFixedHeight(30);
    setBackground(bar, kBlue);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 0, 10, 0);
    auto* left = new QLabel(QStringLiteral("Průzkum obsahu kolektivních smluv"), bar);
    left->setObjectName(QStringLiteral("LabelStatic"));
    setTextColour(left, Qt::white);
    // Left empty here; FormCreate puts the version text into it.
    m_labelInfo = new QLabel(bar);
    m_labelInfo->setObjectName(QStringLiteral("LabelInfo"));
    m_labelInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = m_labelInfo->font();
    font.setBold(true);
    m_labelInfo->setFont(font);
    setTextColour(m_labelInfo, Qt::white);
    layout->addWidget(left);
    layout->addStretch();
    layout->addWidget(m_labelInfo);
    return bar;
}

QString TFormMain::BuildStatusText(Connection* connection, const QString& programVersion,
                                   int installationId) {
    // A null query result becomes an empty string rather than the text of a null value.
    auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
    const QString dataVersion = text(TDB::QueryValue(connection, QStringLiteral("PRAGMA user_version;")));
    const QString updateLevel = text(TDB::QueryValue(
        connection, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'ID_UPDATE';")));
    // The strings fill %1 to %3 and the second arg fills %4 with the number, since the
    // multi-string overload takes only strings. Version X, data 5, update 12 and installation 3
    // give "verze programu X, verze dat 5.12, instalace 3".
    return QStringLiteral("verze programu %1, verze dat %2.%3, instalace %4")
        .arg(programVersion, dataVersion, updateLevel)
        .arg(installationId);
}

void TFormMain::FormCreate(TData& data) {
    FormCreate(BuildStatusText(data.DataBase, TSystem::ProgramVersion(), data.InstallationId()));
}

// Lets a caller with no data module set the status text directly.
void TFormMain::FormCreate(const QString& statusText) {
    m_labelInfo->setText(statusText);
}

QString TFormMain::statusText() const {
    return m_labelInfo->text();
}

QString TFormMain::guideCaption() const {
    return m_guideCaption->text();
}

// Returns only windows that showPendingStep has made; null for numbers out of range and for steps
// that were never shown that way.
QWidget* TFormMain::stepWindow(int step) const {
    if (step < 1 || step > 3)
        return nullptr;
    return m_pendingWindows[step - 1];
}

void TFormMain::setSaveIdentification(std::function<bool()> hook) {
    m_saveIdentification = std::move(hook);
}

void TFormMain::setShowStepWindow(int step, std::function<void()> show) {
    // Step numbers outside 1 to 3 are ignored without any message.
    if (step >= 1 && step <= 3)
        m_showStep[step - 1] = std::move(show);
}

void TFormMain::setIdentificationCloseQuery(std::function<bool()> hook) {
    m_identificationCloseQuery = std::move(hook);
}

void TFormMain::setRefreshAgreements(std::function<void()> hook) {
    m_refreshAgreements = std::move(hook);
}

// Leaving step 1, even to show step 1 again, first runs the save hook; when it returns false,
// nothing changes. Step 2 refreshes the agreement list before its window is shown. m_currentStep
// is set last, after the window is up.
void TFormMain::ShowStep(int step) {
    if (step < 1 || step > 3)
        return;
    if (m_currentStep == 1) {
        const bool mayLeave = m_saveIdentification ? m_saveIdentification() : true;
        if (!mayLeave)
            return;
    }
    // Pointers to members map a step number to its menu label.
    static QLabel* TFormMain::*const labels[3] = {
        &TFormMain::m_labelIdentifikace, &TFormMain::m_labelPorizeniDat, &TFormMain::m_labelOdeslaniDat};
    HighlightStep(this->*labels[step - 1]);
    SetGuideCaption(QString::fromUtf8(kGuideCaptions[step - 1]));
    ShowGuideDocument(QString::fromLatin1(kGuideNames[step - 1]));
    if (step == 2 && m_refreshAgreements)
        m_refreshAgreements();
    if (m_showStep[step - 1])
        m_showStep[step - 1]();
    else
        showPendingStep(step);
    m_currentStep = step;
}

void TFormMain::showPendingStep(int step) {
    // Taken by reference, so the window made on the first visit is stored in m_pendingWindows and
    // reused on later visits.
    QWidget*& window = m_pendingWindows[step - 1];
    if (!window) {
        TFormStepPending* pending = nullptr;
        static const char* const titles[3] = {"Identifikace", "Kolektivní smlouvy", "Odeslání dat"};
        // TForms::CreateChild fills pending with the new window for this step and title.
        TForms::CreateChild(pending, step, QString::fromUtf8(titles[step - 1]));
        window = pending;
    }
    TForms::ShowChild(window);
}

void TFormMain::HighlightStep(QLabel* label) {
    // The previous step's label goes back to blue before the new one turns red, so only one step
    // is marked.
    if (m_highlighted)
        setTextColour(m_highlighted, kBlue);
    m_highlighted = label;
    if (label) {
        setTextColour(label, kRed);
        // repaint draws at once instead of waiting for the event loop, so the colour changes
        // before the step window is built.
        label->repaint();
    }
}

void TFormMain::SetGuideCaption(const QString& text) {
    m_guideCaption->setText(text);
    m_guideCaption->repaint();
}

void TFormMain::ShowGuideDocument(const QString& name) {
    QFile file(QStringLiteral(":/guide/") + name);
    QString html;
    // A missing guide resource leaves html empty, which clears the viewer. The name is still
    // recorded in m_guideDocument.
    if (file.open(QIODevice::ReadOnly))
        html = QString::fromUtf8(file.readAll()).trimmed();
    m_guideViewer->setHtml(html);
    m_guideDocument = name;
    m_guideViewer->viewport()->update();
}

void TFormMain::LabelZpetClick() {
    // Moves only between neighbouring steps; on step 1, Back does nothing.
    if (m_currentStep == 2)
        ShowStep(1);
    else if (m_currentStep == 3)
        ShowStep(2);
}

void TFormMain::LabelDalsiClick() {
    // On step 3, Next does nothing.
    if (m_currentStep == 1)
        ShowStep(2);
    else if (m_currentStep == 2)
        ShowStep(3);
}

void TFormMain::FormShow() {
    ShowStep(1);
}

bool TFormMain::FormCloseQuery() {
    // The user confirms first. On step 1 the identification hook then has the last word.
    if (TMessages::Confirm(QStringLiteral("Chcete program ukončit?")) != ConfirmResult::Yes)
        return false;
    // What was typed into the identification is not dropped without a word.
    if (m_currentStep == 1 && m_identificationCloseQuery)
        return m_identificationCloseQuery();
    return true;
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // m_shown makes sure step 1 is opened only on the first show, not each time the window is
    // shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release counts as a click, so pressing on a link and releasing elsewhere
    // does nothing.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QString name = watched->objectName();
        const QString link = watched->property("meroLink").toString();
        // A menu picture's link property replaces its own object name, so it does the same thing
        // as its label.
        if (!link.isEmpty())
            name = link;
        if (name == QLatin1String("LabelIdentifikace"))
            LabelIdentifikaceClick();
        else if (name == QLatin1String("LabelPorizeniDat"))
            LabelPorizeniDatClick();
        else if (name == QLatin1String("LabelOdeslaniDat"))
            LabelOdeslaniDatClick();
        else if (name == QLatin1String("LabelKonec"))
            LabelKonecClick();
        else if (name == QLatin1String("LabelZpet") || name == QLatin1String("ImageZpet"))
            LabelZpetClick();
        else if (name == QLatin1String("LabelDalsi") || name == QLatin1String("ImageDalsi"))
            LabelDalsiClick();
        else
            return QMainWindow::eventFilter(watched, event);
        // A click that was recognised is consumed; every other event goes on to the base class.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace mero
