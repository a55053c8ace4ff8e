#include "app/application.h"

#include "app/core/messages.h"
#include "data/errors.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// The icon's pictures live in a resource of the widgets library (a static library: initialised here).
static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace mero {

MeroApplication::MeroApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The main window and every dialog show the program's icon; the desktop entry names it too.
    setWindowIcon(ApplicationIcon());
    setDesktopFileName(QStringLiteral("mero"));
}

QIcon ApplicationIcon() {
    initIconResources();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/mero-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString CurrentErrorText() {
    try {
        throw;
    } catch (const MeroError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Neznámá chyba.");
    }
}

bool MeroApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const SilentAbort&) {
    } catch (...) {
        TMessages::Unhandled(CurrentErrorText());
    }
    return false;
}

bool MeroApplication::installCzechTranslations() {
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Czech, QLocale::CzechRepublic), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

} // namespace mero
