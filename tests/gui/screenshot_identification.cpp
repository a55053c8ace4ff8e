/*
 * Renders pictures of the identification step and its dialogs over a private copy of the delivered
 * database. RunIdentificationScene checks the scene name, copies and opens the database, and
 * activates an installation when none is set. It then builds the main window, the employer or
 * union editor, the notes window or a code-list picker. fillSample types a sample employer and
 * union organisation into the current SUBJ and ZOOS rows. grabLater saves the picture after 300 ms
 * and ends the event loop. The union editor and picker scenes link the code lists before showing
 * and unlink them after the grab.
 */
#include "screenshot_identification.h"

#include "app/form_main.h"
#include "data/data_module.h"
#include "forms/form_codelist_pick.h"
#include "forms/form_identifikace.h"
#include "forms/form_ks_memo.h"
#include "forms/form_subj_edit.h"
#include "forms/form_zoos_edit.h"
#include "forms/identification_step.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace mero;

// Sets one field of the current row, named in Latin-1.
void set(Dataset* ds, const char* field, const QVariant& value) {
    ds->fieldByName(QString::fromLatin1(field))->setValue(value);
}

// A sample employer and union organisation, typed into the rows step 1 starts with.
void fillSample(TData& data) {
    Dataset* subj = data.TblSUBJ;
    // Edit is started only when the row is not already being edited or inserted, so both appended
    // rows and loaded rows can be filled.
    if (!subj->isEditing())
        subj->edit();
    set(subj, "ID_TYPSUBJ", 1);
    set(subj, "ICO", QStringLiteral("25596641"));
    set(subj, "NAZEV", QStringLiteral("Strojírny Hodonín, a.s."));
    set(subj, "ULICE", QStringLiteral("Průmyslová 1204/7"));
    set(subj, "OBEC", QStringLiteral("Hodonín"));
    set(subj, "PSC", QStringLiteral("695 01"));
    set(subj, "CLEN_SVAZPOD", true);
    set(subj, "ID_SVAZPOD", 1);
    set(subj, "ID_SVAZ", 1);
    // The ID_NUTS4 of the district row named Hodonín. The same value goes into the union
    // organisation's row.
    const QVariant district = data.TblNUTS4->lookup(QStringLiteral("NAZEV"), {QStringLiteral("Hodonín")},
                                                    QStringLiteral("ID_NUTS4"));
    set(subj, "ID_NUTS4", district);
    set(subj, "ID_NACE",
        data.TblNACE->isEmpty() ? QVariant() : data.TblNACE->fieldByName(QStringLiteral("ID_NACE"))->value());
    set(subj, "POCP", 412.5);
    set(subj, "POCPF", 431);
    Dataset* zoos = data.TblZOOS;
    if (!zoos->isEditing())
        zoos->edit();
    set(zoos, "ID_SVAZ", 1);
    set(zoos, "KOD", QStringLiteral("11-0457"));
    set(zoos, "ICO", QStringLiteral("00006947"));
    set(zoos, "NAZEV", QStringLiteral("ZO OS KOVO Strojírny Hodonín"));
    set(zoos, "ULICE", QStringLiteral("Průmyslová 1204/7"));
    set(zoos, "OBEC", QStringLiteral("Hodonín"));
    set(zoos, "PSC", QStringLiteral("695 01"));
    set(zoos, "ID_NUTS4", district);
    set(zoos, "KOD_ODVINTER1", QStringLiteral("01"));
    set(zoos, "KOD_ODVINTER2", QStringLiteral("02"));
    set(zoos, "KOD_REGINTER", QStringLiteral("M"));
}

// The 300 ms delay lets the window be laid out and painted before grab. The timer is owned by the
// window, and exec returns the 0 given to exit.
int grabLater(QWidget& window, const QString& target) {
    QTimer::singleShot(300, &window, [&window, target] {
        window.grab().save(target);
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}

} // namespace

// Returns -1 for a scene name not in the list, 1 when the database cannot be copied or connected,
// and otherwise the event loop's code.
int RunIdentificationScene(const QString& scene, const QString& target, bool minimum) {
    static const QStringList scenes = {QStringLiteral("identifikace"), QStringLiteral("zamestnavatel"),
                                       QStringLiteral("zoos"), QStringLiteral("ciselnik"),
                                       QStringLiteral("poznamky")};
    if (!scenes.contains(scene))
        return -1;
    // MERO_DELIVERED_DB overrides the database beside the build tree.
    QString delivered = qEnvironmentVariable("MERO_DELIVERED_DB");
    if (delivered.isEmpty())
        delivered = QCoreApplication::applicationDirPath() + QStringLiteral("/../../resources/data.db3");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db3"));
    if (!QFile::copy(delivered, path)) {
        qWarning("The delivered database %s cannot be copied.", qPrintable(delivered));
        return 1;
    }
    // QFile::copy keeps the source's permissions, so the copy is made writable for its owner.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TData data;
    if (!data.ConnectDatabase(path))
        return 1;
    data.CreateFields();
    data.OpenAll();
    // An installation id of 0 means none is active yet, so one is activated before the forms read
    // it.
    if (data.InstallationId() == 0)
        data.ActivateInstallation();

    if (scene == QLatin1String("identifikace")) {
        TFormMain window(data);
        InstallIdentificationStep(window, data);
        window.FormCreate(QStringLiteral("verze programu 1.00, verze dat 1.0, instalace 99999"));
        window.setWindowState(Qt::WindowNoState);
        window.resize(minimum ? window.minimumSize() : QSize(1024, 700));
        window.show();
        fillSample(data);
        return grabLater(window, target);
    }
    // The editors work on the rows step 1 starts with.
    data.TblSUBJ->append();
    // The editor scenes each start a new SUBJ and ZOOS row and fill them.
    data.TblZOOS->append();
    fillSample(data);
    if (scene == QLatin1String("zamestnavatel")) {
        TFormSUBJEdit editor(data);
        if (minimum)
            editor.resize(editor.minimumSizeHint());
        editor.show();
        return grabLater(editor, target);
    }
    if (scene == QLatin1String("poznamky")) {
        data.TblKS->append();
        data.TblKS->fieldByName(QStringLiteral("MEMO"))
            ->setValue(QStringLiteral("Kolektivní smlouva uzavřena na dobu 2026–2028.\n"
                                      "Dodatek č. 1 upravuje mzdové tarify od 1. července."));
        TFormKSMemo window(data);
        if (minimum)
            window.resize(window.minimumSizeHint());
        window.show();
        return grabLater(window, target);
    }
    TFormZOOSEdit::LinkCodeLists(data, true);
    // Union 1 is made current, so the linked code lists show that union's codes.
    data.TblSVAZ->locate(QStringLiteral("ID_SVAZ"), {1});
    if (scene == QLatin1String("ciselnik")) {
        TFormODVINTER2Edit picker(data);
        if (minimum)
            picker.resize(picker.minimumSizeHint());
        picker.show();
        // The code lists are unlinked only after the event loop has ended.
        const int code = grabLater(picker, target);
        TFormZOOSEdit::LinkCodeLists(data, false);
        return code;
    }
    TFormZOOSEdit editor(data);
    if (minimum)
        editor.resize(editor.minimumSizeHint());
    editor.show();
    const int code = grabLater(editor, target);
    TFormZOOSEdit::LinkCodeLists(data, false);
    return code;
}
