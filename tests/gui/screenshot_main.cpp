// Draws the main window offscreen into a PNG (scripts/screenshot.sh makes docs/main-window.png).
#include "app/application.h"
#include "screenshot_identification.h"

#include <QTimer>

// Step 3 and the e-mail settings dialog (scene "odeslani" / "email").
#include "sending_screenshots.h"

// Step 2 and the new-agreement dialog (scene "smlouvy" / "nova-smlouva", demo database as argument 4).
#include "agreement_screenshots.h"

// The questionnaire sheets on a demo database (scene "sheets": mero_screenshot FOLDER sheets DATABASE).
#include "screenshot_sheets.h"

int main(int argc, char** argv) {
    mero::MeroApplication app(argc, argv);
    app.installCzechTranslations();
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main-window.png");
    const QString scene = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    if (scene == QLatin1String("odeslani") || scene == QLatin1String("email"))
        return mero::screenshots::SendingScene(
            app, target, scene, argc > 3 && QString::fromLatin1(argv[3]) == QLatin1String("min"));
    if ((scene == QLatin1String("smlouvy") || scene == QLatin1String("nova-smlouva")) && argc > 3) {
        const bool minimum = argc > 4 && QString::fromLatin1(argv[4]) == QLatin1String("min");
        return mero::screenshots::AgreementScene(app, target, scene, QString::fromLocal8Bit(argv[3]),
                                                 minimum);
    }
    if (scene == QLatin1String("sheets") && argc > 3)
        return RunSheetScene(target, QString::fromLocal8Bit(argv[3]));
    // Scenes of the identification step: mero_screenshot FILE SCENE [min].
    if (argc > 2) {
        const int code =
            RunIdentificationScene(QString::fromLatin1(argv[2]), target,
                                   argc > 3 && QString::fromLatin1(argv[3]) == QLatin1String("min"));
        if (code >= 0)
            return code;
    }
    const int step = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 1;
    mero::TFormMain window;
    window.setWindowState(Qt::WindowNoState);
    window.resize(1024, 700);
    window.FormCreate(QStringLiteral("verze programu 1.00, verze dat 1.0, instalace 99999"));
    window.show();
    window.ShowStep(step);
    QTimer::singleShot(200, &app, [&] {
        window.grab().save(target);
        app.exit(0);
    });
    return app.exec();
}
