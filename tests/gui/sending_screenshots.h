/*
 * Builds the screenshot of step 3 or of the e-mail settings dialog on a throwaway copy of the
 * screenshot database. SendingScene copies the database into a temporary directory, adds a
 * subject, a union organisation and two valid agreements through a raw Connection, then connects a
 * TData to the same file. The "email" scene fills the dialog's fields by object name; any other
 * scene opens the main window on step 3 and fills the sending form. In both, a single-shot timer
 * grabs the window into target and exits the event loop, whose code is returned.
 */
#pragma once

// Pictures of step 3 ("odeslani": the main window with the sending form over a copy of the delivered
// database with a few valid agreements) and of the e-mail settings dialog with "LOCAL" chosen
// ("email").

#include "app/form_main.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "transfer/ui/form_email.h"
#include "transfer/ui/form_odeslat.h"
#include "transfer/ui/sending_step.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace mero::screenshots {

inline int SendingScene(QApplication& app, const QString& target, const QString& scene,
                        bool minimum = false) {
    // The copy lives only as long as this function; the temporary directory and its file are
    // removed when it returns.
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("data.db3"));
    QFile::copy(QStringLiteral(MERO_SCREENSHOT_DATABASE), database);
    // Gives the owner write access so the copy can be changed even if the source file is
    // read-only.
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    {
        Connection c;
        c.open(database);
        // INSERT OR IGNORE keeps an existing INST row with that key; the two EPKS rows tie both
        // agreements to the same subject and organisation, for 2025 and 2024.
        c.execute(QStringLiteral(
            "INSERT OR IGNORE INTO INST (ID_INST) VALUES (99999);"
            "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ICO, NAZEV, ID_TYPSUBJ) VALUES (1, 99999, '25123451', "
            "'Strojírny Žatec, a.s.', 1);"
            "INSERT INTO ZOOS (ID_ZOOS, ID_INST_ZOOS, NAZEV) VALUES (1, 99999, 'ZO OS KOVO Žatec');"
            "INSERT INTO KS (ID_KS, ID_INST_KS) VALUES (1, 99999);"
            "INSERT INTO KS (ID_KS, ID_INST_KS) VALUES (2, 99999);"
            "INSERT INTO EPKS (ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, ID_INST_ZOOS, ID_SUBJ, "
            "ID_INST_SUBJ, "
            "ID_TYPSUBJ, ROK, PLATNOST) VALUES (99999, 1, 99999, 1, 99999, 1, 99999, 1, 2025, 'Y');"
            "INSERT INTO EPKS (ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, ID_INST_ZOOS, ID_SUBJ, "
            "ID_INST_SUBJ, "
            "ID_TYPSUBJ, ROK, PLATNOST) VALUES (99999, 2, 99999, 1, 99999, 1, 99999, 1, 2024, 'Y');"));
    }
    TData data;
    // Exit code 1 when the copy cannot be opened; no window is shown.
    if (!data.ConnectDatabase(database))
        return 1;

    if (scene == QLatin1String("email")) {
        TFormEmail dialog(QStringLiteral("data.mero@velmora.cz"));
        dialog.findChild<QRadioButton*>(QStringLiteral("RadioButtonLocal"))->setChecked(true);
        dialog.findChild<QLineEdit*>(QStringLiteral("TextEditEmailOdesilatele"))
            ->setText(QStringLiteral("jana.novakova@zo-zatec.cz"));
        dialog.findChild<QLineEdit*>(QStringLiteral("TextEditSMTP"))
            ->setText(QStringLiteral("smtp.zo-zatec.cz"));
        dialog.findChild<QLineEdit*>(QStringLiteral("TextEditPort"))->setText(QStringLiteral("587"));
        dialog.findChild<QLineEdit*>(QStringLiteral("TextEditUcet"))
            ->setText(QStringLiteral("jana.novakova"));
        dialog.findChild<QLineEdit*>(QStringLiteral("TextEditHeslo"))->setText(QStringLiteral("heslo123"));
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
    InstallSendingStep(window, data);
    window.setWindowState(Qt::WindowNoState);
    window.resize(minimum ? window.minimumSize() : QSize(1024, 700));
    window.FormCreate(QStringLiteral("verze programu 1.00, verze dat 1.0, instalace 99999"));
    window.show();
    window.ShowStep(3);
    // After ShowStep(3) the active MDI subwindow holds the sending form; with none active the
    // fields stay empty.
    if (QMdiSubWindow* sub = window.clientArea()->activeSubWindow()) {
        QWidget* form = sub->widget();
        form->findChild<QLineEdit*>(QStringLiteral("TextEditJmeno"))
            ->setText(QStringLiteral("Jana Nováková"));
        form->findChild<QLineEdit*>(QStringLiteral("TextEditTelefon"))
            ->setText(QStringLiteral("+420 777 123 456"));
        form->findChild<QPlainTextEdit*>(QStringLiteral("MemoZprava"))
            ->setPlainText(QStringLiteral("Dobrý den,\nzasíláme data kolektivní smlouvy na rok 2025."));
    }
    QTimer::singleShot(300, &app, [&] {
        window.grab().save(target);
        app.exit(0);
    });
    return app.exec();
}

} // namespace mero::screenshots
