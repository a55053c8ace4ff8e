#pragma once

// Pictures of step 2 ("smlouvy": the main window with the agreement list over a copy of a demo
// database) and of the new-agreement dialog ("nova-smlouva"). The demo database is made by
// scripts/screenshot.sh with mero-admin demo and passed as the fourth argument.

#include "app/form_main.h"
#include "data/data_module.h"
#include "forms/agreement_step.h"
#include "forms/form_epks.h"
#include "forms/form_epks_edit.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace mero::screenshots {

inline int AgreementScene(QApplication& app, const QString& target, const QString& scene,
                          const QString& source, bool minimum) {
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("data.db3"));
    if (!QFile::copy(source, database))
        return 1;
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    TData data;
    if (!data.ConnectDatabase(database))
        return 1;
    data.CreateFields();
    data.OpenAll();

    if (scene == QLatin1String("nova-smlouva")) {
        TFormEPKSEdit dialog(data, TFormEPKSEdit::InsertNew);
        if (minimum)
            dialog.resize(dialog.minimumSize());
        dialog.show();
        QTimer::singleShot(200, &app, [&] {
            dialog.grab().save(target);
            app.exit(0);
        });
        return app.exec();
    }

    TFormMain window(data);
    InstallAgreementStep(window, data);
    window.setWindowState(Qt::WindowNoState);
    window.resize(minimum ? window.minimumSize() : QSize(1280, 760));
    window.FormCreate(QStringLiteral("verze programu 1.00, verze dat 1.0, instalace 99999"));
    window.show();
    window.ShowStep(2);
    QTimer::singleShot(300, &app, [&] {
        window.grab().save(target);
        app.exit(0);
    });
    return app.exec();
}

} // namespace mero::screenshots
