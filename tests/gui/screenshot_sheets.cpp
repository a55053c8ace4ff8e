/*
 * Renders the questionnaire sheet of a demo database into PNG files in a folder. With messages
 * routed to a silent sink, RunSheetScene handles variants 1 and 4 in turn: locateFirst moves the
 * data module to the first matching agreement, a TQuestionnaireSheet is shown, settle lets events
 * run, and the sheet is grabbed. For variant 1 it also edits the MZN row, runs the check and grabs
 * two tabs. Each variant's edits are cancelled before the next one.
 */
#include "screenshot_sheets.h"

#include "app/core/messages.h"
#include "checks/check_module.h"
#include "data/data_module.h"
#include "questionnaire/sheet/questionnaire_sheet.h"
#include "reports/ui/form_report.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

namespace {

using namespace mero;

// Messages go nowhere: the pictures show the sheet, not the dialogs.
class QuietSink : public MessageSink {
public:
    void error(const QString&) override {}
    // Declines every question, so any confirmation asked while preparing or checking takes the
    // negative branch without a dialog.
    ConfirmResult confirm(const QString&) override { return ConfirmResult::No; }
    void info(const QString&) override {}
    void unhandled(const QString&) override {}
};

// The first registration of the variant; positions the data module on it.
bool locateFirst(TData& data, int variant) {
    // Walks TblEPKS from its first row, skipping rows of another ID_TYPSUBJ; the first row whose
    // agreement LocateAgreement finds ends the walk with true, otherwise the loop reaches eof and
    // false is returned.
    Dataset* epks = data.TblEPKS;
    for (epks->first(); !epks->eof(); epks->next()) {
        if (epks->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger() != variant)
            continue;
        if (data.LocateAgreement(epks->fieldByName(QStringLiteral("ID_KS"))->asInteger(),
                                 epks->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger()))
            return true;
    }
    return false;
}

void settle() {
    QElapsedTimer t;
    t.start();
    // Spins the event loop for about 150 ms in slices of at most 20 ms, so pending layout and
    // paint events run before a grab.
    while (t.elapsed() < 150)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int RunSheetScene(const QString& folder, const QString& database) {
    QuietSink sink;
    TMessages::setSink(&sink);
    TFormReport::Install();
    TData data;
    if (!data.ConnectDatabase(database)) {
        qWarning("cannot open %s", qPrintable(database));
        return 1;
    }
    data.CreateFields();
    data.OpenAll();

    for (int variant : {1, 4}) {
        if (!locateFirst(data, variant)) {
            qWarning("no agreement of variant %d in %s", variant, qPrintable(database));
            return 1;
        }
        TQuestionnaireSheet sheet(data, variant);
        sheet.Prepare();
        sheet.show();
        settle();
        sheet.grab().save(QDir(folder).filePath(QStringLiteral("sheet-0%1.png").arg(variant)));
        if (variant == 1) {
            // A dense tab after a check, with an answer that fails a check in view.
            auto* tabs = sheet.pages();
            const int tab = tabs->indexOf(tabs->findChild<QWidget*>(QStringLiteral("TsOdmenovani")));
            tabs->setCurrentIndex(tab);
            // Wage development agreed, but none of its forms given; a tariff increase in per cent with
            // the question answered "ne".
            Dataset* mzn = data.TblMZN;
            mzn->edit();
            mzn->fieldByName(QStringLiteral("MV"))->setValue(true);
            for (const char* column :
                 {"ZT", "ZOMP", "ZPNM", "ZPNMB", "ZPRM", "ZPRMB", "URM", "URMB", "MVKOMB", "ZPMPROD"})
                mzn->fieldByName(QLatin1String(column))->setValue(QVariant());
            mzn->fieldByName(QStringLiteral("ZT"))->setValue(false);
            mzn->fieldByName(QStringLiteral("ZTPR"))->setValue(4.5);
            // The check may show the report window; hiding it and reactivating the sheet keeps the
            // markers, not the report, in the grab.
            sheet.BtnKontrolaClick();
            if (QWidget* report = TFormReport::instance())
                report->hide();
            sheet.activateWindow();
            settle();
            sheet.grab().save(QDir(folder).filePath(QStringLiteral("sheet-01-markers.png")));
            tabs->setCurrentWidget(tabs->findChild<QWidget*>(QStringLiteral("TsTarify")));
            settle();
            sheet.grab().save(QDir(folder).filePath(QStringLiteral("sheet-01-tarify.png")));
        }
        // Discards the MZN edits before the next variant is located.
        data.CancelQuestionnaire();
        sheet.hide();
    }
    return 0;
}
