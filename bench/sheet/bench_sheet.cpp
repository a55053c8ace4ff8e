// The questionnaire sheet under the hand: how long the variant 1 sheet takes to open, and what one
// tracked keystroke costs.
//
// A demo database of 200 agreements is made from the delivered database with mero-admin demo, and the
// data module is positioned on an agreement of variant 1. Then, in one run, alternating:
//   - opening: building the sheet, binding and preparing its editors, filling the header, showing it
//     and letting it lay out; against building the same controls in the same layout, unbound, and
//     showing them; median CPU time of each and the ratio;
//   - one keystroke in a number field of MZT (a tariff): the key press through the widget, which writes
//     the column and runs the check model's reactions and derived values; against a plain write of the
//     same value into the column; median of each and the ratio.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_sheet [--rounds N] [--db DEMO_DATABASE]

#include "bench_support.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "questionnaire/questionnaire_description.h"
#include "questionnaire/sheet/questionnaire_sheet.h"
#include "questionnaire/sheet/sheet_layout.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace mero;
using namespace mero::bench;

namespace {

// Lets the shown window lay itself out and paint once.
void settle(QWidget* window) {
    QApplication::processEvents();
    window->grab();
}

qint64 openBound(TData& data) {
    const qint64 start = cpuNanoseconds();
    {
        TFormEPKS01Edit sheet(data);
        sheet.Prepare();
        sheet.show();
        settle(&sheet);
        sheet.hide();
    }
    return cpuNanoseconds() - start;
}

// The same tabs, controls and toolbar, bound to nothing and without the editors' preparation.
qint64 openUnbound(const Variant& variant) {
    const qint64 start = cpuNanoseconds();
    {
        QDialog window;
        auto* box = new QVBoxLayout(&window);
        auto* tabs = new QTabWidget(&window);
        box->addWidget(tabs, 1);
        BuildSheetPages(variant, tabs);
        auto* bar = new QToolBar(&window);
        for (const char* text : {"Zavřít", "Uložit", "Kontrola", "Poznámky"})
            bar->addAction(QString::fromUtf8(text));
        box->addWidget(bar);
        window.resize(variant.width, variant.height);
        window.show();
        settle(&window);
        window.hide();
    }
    return cpuNanoseconds() - start;
}

void key(QWidget* to, Qt::Key k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 15;
    QString dbPath;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = qMax(3, args[++i].toInt());
        else if (args[i] == QLatin1String("--db"))
            dbPath = args[++i];
    }
    QTemporaryDir dir;
    if (dbPath.isEmpty()) {
        dbPath = dir.filePath(QStringLiteral("demo.db3"));
        if (!MakeDemoDatabase(QStringLiteral(MERO_ADMIN), QStringLiteral(MERO_DELIVERED_DATABASE), dbPath,
                              {QStringLiteral("--agreements"), QStringLiteral("200")}))
            return 1;
    }
    TData data;
    if (!data.ConnectDatabase(dbPath)) {
        print(QStringLiteral("cannot open ") + dbPath);
        return 1;
    }
    data.CreateFields();
    data.OpenAll();
    Dataset* epks = data.TblEPKS;
    bool located = false;
    for (epks->first(); !epks->eof() && !located; epks->next())
        if (epks->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger() == 1)
            located = data.LocateAgreement(epks->fieldByName(QStringLiteral("ID_KS"))->asInteger(),
                                           epks->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger());
    if (!located) {
        print(QStringLiteral("no agreement of variant 1"));
        return 1;
    }
    epks->prior();
    const Variant& variant = *QuestionnaireDescription::delivered().variant(1);
    print(QStringLiteral("variant 1: %1 tabs, %2 answer columns")
              .arg(variant.tabs.size())
              .arg(variant.items.size()));

    // Opening, alternating, after one warm-up of each.
    openBound(data);
    openUnbound(variant);
    std::vector<qint64> bound, unbound;
    for (int i = 0; i < rounds; ++i) {
        bound.push_back(openBound(data));
        unbound.push_back(openUnbound(variant));
    }
    const double b = median(bound) / 1e6, u = median(unbound) / 1e6;
    print(QStringLiteral("open and show the sheet:         median %1 ms CPU (%2 rounds)")
              .arg(b, 0, 'f', 1)
              .arg(rounds));
    print(QStringLiteral("same controls unbound:           median %1 ms CPU").arg(u, 0, 'f', 1));
    print(QStringLiteral("ratio:                           %1 (target at most 1.5)").arg(b / u, 0, 'f', 2));

    // One keystroke in a tariff field against a plain write of the same value.
    TFormEPKS01Edit sheet(data);
    sheet.Prepare();
    sheet.show();
    settle(&sheet);
    auto* edit = qobject_cast<QLineEdit*>(sheet.controls().answer(QStringLiteral("MZT.MMTH3"))->widget);
    Field* field = data.TblMZT->fieldByName(QStringLiteral("MMTH3"));
    edit->setFocus();
    edit->clear();
    std::vector<qint64> typed, plain;
    const int strokes = 400;
    for (int i = 0; i < strokes; ++i) {
        // Type a digit and take it back: "1" then Backspace, each one keystroke.
        qint64 start = cpuNanoseconds();
        key(edit, Qt::Key_1, QStringLiteral("1"));
        typed.push_back(cpuNanoseconds() - start);
        start = cpuNanoseconds();
        key(edit, Qt::Key_Backspace, QString());
        typed.push_back(cpuNanoseconds() - start);
    }
    if (!data.TblMZT->isEditing())
        data.TblMZT->edit();
    for (int i = 0; i < strokes; ++i) {
        qint64 start = cpuNanoseconds();
        field->setValue(QVariant(1));
        plain.push_back(cpuNanoseconds() - start);
        start = cpuNanoseconds();
        field->setValue(QVariant());
        plain.push_back(cpuNanoseconds() - start);
    }
    const double t = median(typed) / 1e3, p = median(plain) / 1e3;
    print(QStringLiteral("one tracked keystroke (MZT.MMTH3): median %1 µs CPU (%2 keystrokes)")
              .arg(t, 0, 'f', 1)
              .arg(typed.size()));
    print(QStringLiteral("plain write of the same value:     median %1 µs CPU").arg(p, 0, 'f', 1));
    print(QStringLiteral("ratio:                             %1").arg(t / p, 0, 'f', 1));
    data.CancelQuestionnaire();
    return 0;
}
