/*
 * Sets up the keyboard, hover and painting rules that editor forms share when they are hosted as
 * children of one MDI area. PrepareEditors marks each editor of a form with a property and
 * installs two shared filters on it: TEventHandlers turns Enter into FocusNext, X into a click on
 * bound check boxes and Delete into clearing bound values, while HoverBorders draws an outline
 * while the mouse is over an editor. FocusNext works outward through the parent chain, picking
 * each next control by its position in the window's focus chain and revealing it before focusing
 * it. The main frame pointer and the suspend counter are file-level state shared by the painting
 * calls, ShowChild and the child activation handlers. SetMainFrame has to run first, because every
 * painting call does nothing while no main frame is set.
 */
#include "app/editor_conventions.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <limits>

namespace mero {

namespace {

// Held in a QPointer, so it reads as null once the MDI area is destroyed and every painting call
// then returns early.
QPointer<QMdiArea> g_mainFrame;
// Nesting depth of SuspendPainting calls; updates come back on only when the matching
// ResumePainting brings it back to zero.
int g_suspended = 0;

// Set on each editor that PrepareEditors has wired up; PrepareEditors uses it to skip repeats, and
// editorOf climbs to the nearest widget that has it.
const char* const kPreparedProperty = "meroPreparedEditor";

// The position of each widget of the window in its focus chain: the tab order that setTabOrder and the
// order of creation give.
QHash<const QWidget*, int> focusChainOrder(QWidget* window) {
    // Walks nextInFocusChain from the window until the chain wraps back to it. For window → A → B
    // → window the result is window 0, A 1, B 2; the contains check keeps the first index if a
    // widget turns up twice.
    QHash<const QWidget*, int> order;
    int index = 0;
    QWidget* w = window;
    do {
        if (!order.contains(w))
            order.insert(w, index++);
        w = w->nextInFocusChain();
    } while (w && w != window);
    return order;
}

bool isTabStop(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) != 0;
}

bool isGroupBox(const QWidget* w) {
    return qobject_cast<const QGroupBox*>(w) != nullptr;
}

// A container's place in the tab order is that of its first focusable control.
int tabOrderOf(const QWidget* w, const QHash<const QWidget*, int>& order) {
    // Widgets that are not in the chain start at INT_MAX. A container that takes no Tab focus
    // drops to the lowest index among its enabled tab-stop descendants: a box outside the chain
    // whose controls sit at 7 and 9 gets 7. Descendants missing from the chain leave the value as
    // it is.
    int best = order.value(w, std::numeric_limits<int>::max());
    if (!isTabStop(w)) {
        const auto descendants = w->findChildren<QWidget*>();
        for (const QWidget* d : descendants) {
            if (isTabStop(d) && d->isEnabled())
                best = qMin(best, order.value(d, best));
        }
    }
    return best;
}

bool isCandidate(const QWidget* w) {
    // Group boxes count even though they take no Tab focus, so that focus can be passed on into
    // them; windows and disabled widgets never count.
    if (w->isWindow() || !w->isEnabled())
        return false;
    if (!isGroupBox(w) && !isTabStop(w))
        return false;
    // Hidden on purpose stays hidden; pages of a tab set are brought forward.
    return !w->isHidden() || qobject_cast<const QStackedWidget*>(w->parentWidget()) != nullptr;
}

// Looks at direct children only and returns the one whose tab order is the smallest value above
// after, or null. Passing -1 as after yields the first child in tab order.
QWidget* nextAmong(const QWidget* parent, int after, const QHash<const QWidget*, int>& order) {
    QWidget* best = nullptr;
    int bestOrder = std::numeric_limits<int>::max();
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !isCandidate(w))
            continue;
        const int t = tabOrderOf(w, order);
        if (t > after && t < bestOrder) { // of equal orders, the first in the child list wins
            best = w;
            bestOrder = t;
        }
    }
    return best;
}

// Counts only direct children that are widgets; FocusNext descends into a target that has more
// than one.
int childWidgetCount(const QWidget* w) {
    int count = 0;
    for (QObject* o : w->children())
        if (qobject_cast<QWidget*>(o))
            ++count;
    return count;
}

// Brings the control into view: tab pages to the front, hidden controls shown, scroll areas scrolled.
void reveal(QWidget* target) {
    // Every level of the parent chain that is a page of a stacked widget is made current, so a
    // control on a hidden tab page comes forward. Only the target itself is shown when hidden;
    // hidden ancestors are left alone.
    for (QWidget* w = target; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
            stack->setCurrentWidget(w);
        if (w->isHidden() && w == target)
            w->show();
    }
    // Only the nearest enclosing scroll area is asked to scroll; outer ones are not touched.
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(target);
            break;
        }
    }
}

// The widget types that PrepareEditors treats as editors; derived classes match too, because
// qobject_cast accepts subclasses.
bool isEditor(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// A bound editor decides for itself whether it is a memo; otherwise the multi-line text widgets
// are. Memos get no key filter, so Enter is not turned into a focus move inside them.
bool isMemo(const QWidget* w) {
    if (auto* bound = dynamic_cast<const DataBoundEditor*>(w))
        return bound->isMemo();
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// The editor that receives the keys: a line edit inside a combo box or spin box belongs to its owner.
QWidget* editorOf(QObject* watched) {
    // Climbs from the widget that got the event to the first prepared ancestor. It returns null
    // when there is none, and the key filter then lets the key pass.
    auto* w = qobject_cast<QWidget*>(watched);
    while (w && !w->property(kPreparedProperty).toBool())
        w = w->parentWidget();
    return w;
}

// Guards setHoverBorder, so the hover filter is installed only once per widget.
const char* const kHoverProperty = "meroHoverBorder";

// The border an editor shows while the mouse is over it: a one-pixel frame in the palette's dark
// colour, drawn by a child that covers the editor and lets every mouse event through. One small
// widget made on the first hover instead of a style sheet per editor, which would cost every form a
// style sheet parse and a polish of each editor.
class HoverOutline : public QWidget {
public:
    // The object name is how outlineOf finds the outline again. Transparency for mouse events
    // keeps clicks and hover on the editor, and NoFocus keeps Tab from ever stopping on it.
    explicit HoverOutline(QWidget* editor) : QWidget(editor) {
        setObjectName(QStringLiteral("HoverOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(parentWidget()->palette().color(QPalette::Dark));
        // The rectangle is shrunk by one pixel on the right and bottom so those edges fall inside
        // the widget: on a 100×20 editor it runs from (0,0) to (99,19).
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

class HoverBorders : public QObject {
public:
    // One filter object, made on first use and never deleted, is shared by every editor that gets
    // a hover border.
    static HoverBorders* instance() {
        static HoverBorders* filter = new HoverBorders;
        return filter;
    }
    // The filter only watches the event and always returns false, so the editor still handles
    // enter, leave, hide and resize itself. Disabled editors get no outline, and a resize keeps an
    // existing outline the same size as the editor.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(watched);
        if (!editor)
            return false;
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            if (editor->isEnabled())
                show(editor);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::Hide:
            if (auto* outline = outlineOf(editor))
                outline->hide();
            break;
        case QEvent::Resize:
            if (auto* outline = outlineOf(editor))
                outline->setGeometry(editor->rect());
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Found by name: the outline class has no meta-object of its own to be told apart by.
    static QWidget* outlineOf(QWidget* editor) {
        return editor->findChild<QWidget*>(QStringLiteral("HoverOutline"), Qt::FindDirectChildrenOnly);
    }
    // The outline is made on the first hover and reused afterwards. raise keeps it above any child
    // widgets the editor has, so the frame is not covered.
    static void show(QWidget* editor) {
        QWidget* outline = outlineOf(editor);
        if (!outline)
            outline = new HoverOutline(editor);
        outline->setGeometry(editor->rect());
        outline->raise();
        outline->show();
    }
};

// WA_Hover is needed for the HoverEnter and HoverLeave events that the filter reacts to.
void setHoverBorder(QWidget* w) {
    if (w->property(kHoverProperty).toBool())
        return;
    w->setProperty(kHoverProperty, true);
    w->setAttribute(Qt::WA_Hover);
    w->installEventFilter(HoverBorders::instance());
}

} // namespace

// Searches among the control's siblings first. When none follows, it moves up to the parent and
// searches the parent's siblings, so after the last control of a group box the focus goes to
// whatever follows the box. If the top is reached with nothing found, the focus stays where it is.
// The focus-chain order is computed again on every level.
void FocusNext(QWidget* control) {
    while (control && control->parentWidget()) {
        QWidget* parent = control->parentWidget();
        const auto order = focusChainOrder(control->window());
        QWidget* next = nextAmong(parent, tabOrderOf(control, order), order);
        if (next) {
            // A target with several child widgets is entered, and its first candidate child in tab
            // order is taken instead of the container.
            if (childWidgetCount(next) > 1) {
                if (QWidget* inner = nextAmong(next, -1, order))
                    next = inner;
            }
            reveal(next);
            if (!isTabStop(next)) {
                // A group box passes the focus to its first control.
                for (QWidget* w = next->nextInFocusChain(); w && w != next; w = w->nextInFocusChain()) {
                    if (!next->isAncestorOf(w))
                        break;
                    // The first tab stop inside the box that is enabled and visible takes the
                    // focus. If there is none, the box itself gets setFocus.
                    if (isTabStop(w) && w->isEnabled() && w->isVisibleTo(next->window())) {
                        next = w;
                        break;
                    }
                }
            }
            next->setFocus(Qt::TabFocusReason);
            return;
        }
        control = parent;
    }
}

// Goes through all descendants, not only direct children, and can be called again on the same
// form: the prepared property stops the filters from being installed twice. Hover border and
// change tracking are applied on every call and to memos too, so a second call can switch
// tracking.
void TForms::PrepareEditors(QWidget* form, bool track) {
    if (!form)
        return;
    const auto children = form->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!isEditor(w))
            continue;
        // A combo box's or spin box's own line edit is part of its owner.
        if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QComboBox*>(w->parentWidget()) ||
                                            qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            continue;
        if (!isMemo(w) && !w->property(kPreparedProperty).toBool()) {
            w->setProperty(kPreparedProperty, true);
            w->installEventFilter(TEventHandlers::instance());
            // An editable combo box hands its keys to its own line edit, so the filter goes there
            // too, and editorOf maps that line edit back to the combo box.
            if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
                combo->lineEdit()->installEventFilter(TEventHandlers::instance());
            if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
                if (auto* edit = spin->findChild<QLineEdit*>())
                    edit->installEventFilter(TEventHandlers::instance());
        }
        setHoverBorder(w);
        if (auto* bound = dynamic_cast<DataBoundEditor*>(w))
            bound->setChangeTracking(track);
    }
}

void TForms::SetMainFrame(QMdiArea* area) {
    g_mainFrame = area;
    // Suspensions counted against the previous area do not carry over to the new one.
    g_suspended = 0;
}

QMdiArea* TForms::MainFrame() {
    return g_mainFrame;
}

void TForms::SuspendPainting() {
    if (!g_mainFrame)
        return;
    // Only the first of nested calls turns updates off.
    if (g_suspended++ == 0)
        g_mainFrame->viewport()->setUpdatesEnabled(false);
}

void TForms::ResumePainting() {
    // A resume without a matching suspend is ignored, so the counter never goes below zero.
    if (!g_mainFrame || g_suspended == 0)
        return;
    if (--g_suspended == 0) {
        g_mainFrame->viewport()->setUpdatesEnabled(true);
        g_mainFrame->viewport()->update();
    }
}

bool TForms::PaintingSuspended() {
    // Reads the viewport's flag rather than the counter, so it is also true while ChildDeactivated
    // has turned painting off with the counter at zero.
    return g_mainFrame && !g_mainFrame->viewport()->updatesEnabled();
}

// Without a main frame the child stays a window of its own. With one, it is wrapped in a frameless
// sub-window that is only hidden on close, so it can be shown again, and the frame stays hidden
// until ShowChild.
void TForms::AdoptChild(QWidget* child) {
    if (!g_mainFrame) {
        child->setAttribute(Qt::WA_DeleteOnClose, false);
        return;
    }
    QMdiSubWindow* frame = g_mainFrame->addSubWindow(child, Qt::FramelessWindowHint);
    frame->setObjectName(child->objectName() + QStringLiteral("Frame"));
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->setWindowTitle(child->windowTitle());
    QObject::connect(frame, &QMdiSubWindow::windowStateChanged, frame,
                     [frame](Qt::WindowStates oldState, Qt::WindowStates newState) {
                         // Reacts only when the WindowActive flag changes; other state changes,
                         // such as maximizing, pass through unnoticed.
                         if (!(oldState & Qt::WindowActive) && (newState & Qt::WindowActive))
                             TEventHandlers::ChildActivated(frame);
                         else if ((oldState & Qt::WindowActive) && !(newState & Qt::WindowActive))
                             TEventHandlers::ChildDeactivated(frame);
                     });
    frame->hide();
}

QMdiSubWindow* TForms::ChildFrame(QWidget* child) {
    // Starts with the child itself and returns null for a widget that AdoptChild never placed in
    // the area.
    for (QWidget* w = child; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w))
            return frame;
    return nullptr;
}

void TForms::ShowChild(QWidget* child) {
    if (!child)
        return;
    QMdiSubWindow* frame = ChildFrame(child);
    if (!frame) {
        child->show();
        child->raise();
        return;
    }
    // Maximizing, showing and activating all happen while painting is off, so the steps in between
    // are never drawn.
    SuspendPainting();
    frame->showMaximized();
    child->show();
    if (g_mainFrame)
        g_mainFrame->setActiveSubWindow(frame);
    frame->raise();
    ResumePainting();
    // Never left suspended, whatever the order of activation events.
    QTimer::singleShot(0, g_mainFrame.data(), [] {
        if (g_mainFrame && g_suspended == 0)
            g_mainFrame->viewport()->setUpdatesEnabled(true);
    });
}

// The same single object filters every prepared editor and every scroll area set up by
// InstallMouseWheel.
TEventHandlers* TEventHandlers::instance() {
    static TEventHandlers* handlers = new TEventHandlers();
    return handlers;
}

bool TEventHandlers::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* editor = editorOf(watched);
        if (!editor)
            return false;
        // Enter is consumed and moves the focus on, except while a combo box's list is open.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (auto* combo = qobject_cast<QComboBox*>(editor);
                combo && combo->view() && combo->view()->isVisible())
                return false; // the open list takes its choice
            FocusNext(editor);
            return true;
        }
        if (auto* box = qobject_cast<QCheckBox*>(editor); box && dynamic_cast<DataBoundEditor*>(editor)) {
            // Shift+X also clicks, since only Ctrl and Alt are excluded; click emits the same
            // signals as a mouse click.
            if (key->key() == Qt::Key_X && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                box->click();
                return true;
            }
        }
        if (key->key() == Qt::Key_Delete) {
            if (auto* bound = dynamic_cast<DataBoundEditor*>(editor); bound && bound->clearsOnDelete())
                bound->clearValue();
            return false; // passed on
        }
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        auto* area = qobject_cast<QAbstractScrollArea*>(watched);
        // Wheel events usually arrive at the viewport, so its parent is checked for the scroll
        // area.
        if (!area && watched->parent())
            area = qobject_cast<QAbstractScrollArea*>(watched->parent());
        if (area && area->property("meroWheelRule").toBool()) {
            MouseWheel(area, static_cast<QWheelEvent*>(event));
            return true;
        }
    }
    return false;
}

void TEventHandlers::InstallMouseWheel(QAbstractScrollArea* area) {
    if (!area)
        return;
    area->setProperty("meroWheelRule", true);
    // Both the viewport and the area itself are filtered, since a wheel event can reach either
    // one.
    area->viewport()->installEventFilter(instance());
    area->installEventFilter(instance());
}

// Each wheel event scrolls by one single step, however large its delta; Shift picks the horizontal
// bar. An angle delta of (0, 120) is positive and scrolls up one step.
void TEventHandlers::MouseWheel(QAbstractScrollArea* area, QWheelEvent* event) {
    event->accept();
    const bool horizontal = event->modifiers() & Qt::ShiftModifier;
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    QScrollBar* bar = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    bar->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                 : QAbstractSlider::SliderSingleStepAdd);
    Q_EMIT instance()->scrollEnded(area);
}

void TEventHandlers::ChildActivated(QMdiSubWindow* child) {
    // A frame that AdoptChild has just hidden can be activated before it is visible; ShowChild's
    // own resume takes care of painting in that case.
    if (!child || !child->isVisible())
        return; // still being shown
    if (g_mainFrame && g_suspended == 0) {
        g_mainFrame->viewport()->setUpdatesEnabled(true);
        g_mainFrame->viewport()->repaint();
    }
}

void TEventHandlers::ChildDeactivated(QMdiSubWindow* child) {
    // Painting is turned off only when another child has really taken over, so the switch between
    // two children is not drawn half-done.
    if (!g_mainFrame || g_mainFrame->activeSubWindow() == child)
        return;
    g_mainFrame->viewport()->setUpdatesEnabled(false);
    // The next child's activation resumes painting; never leave it off past this event round.
    QTimer::singleShot(0, g_mainFrame.data(), [] {
        if (g_mainFrame && g_suspended == 0)
            g_mainFrame->viewport()->setUpdatesEnabled(true);
    });
}

} // namespace mero
