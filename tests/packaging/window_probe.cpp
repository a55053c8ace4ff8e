// Loaded into a real program with LD_PRELOAD: once the event loop runs, it writes every visible
// main window (object name, caption, the sizes of its icon) and every message box (caption, text,
// the sizes of its icon) to the file $MERO_PROBE_OUT, then ends the program's event loops: with 0
// when a main window is shown, with 3 when a message box is.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace {

QString iconSizes(const QWidget* w) {
    QStringList sizes;
    for (const QSize& s : w->windowIcon().availableSizes())
        sizes << QString::number(s.width());
    return sizes.join(QLatin1Char(','));
}

void look() {
    QStringList lines;
    bool mainWindow = false;
    bool message = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            lines
                << QStringLiteral("message\t%1\t%2\t%3").arg(box->windowTitle(), box->text(), iconSizes(box));
            message = true;
        } else if (qobject_cast<QMainWindow*>(w)) {
            lines << QStringLiteral("main\t%1\t%2\t%3").arg(w->objectName(), w->windowTitle(), iconSizes(w));
            mainWindow = true;
        }
    }
    if (lines.isEmpty())
        return;
    QFile out(qEnvironmentVariable("MERO_PROBE_OUT"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    QCoreApplication::exit(message ? 3 : mainWindow ? 0 : 4);
}

void install() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &look);
    timer->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
