// Step 2 on a large demo database: entering the step and "všech kolektivních smluv", against the check
// run of mero-admin over the same agreements.
//
//   bench_agreement_list [agreements=10000] [database=<build>/resources/data.db3]
//
// The demo database is made by "mero-admin demo --agreements N" on a copy of the delivered database.
// Then, offscreen, with the real progress window:
//   enter step 2   the main window's ShowStep(2): registrations re-read, the list created (first entry)
//                  or shown again (later entries, median of 5), and painted;
//   check all      PrepareCheckResults and the list's CheckAllListed over every row the grid shows
//                  (the focus moved row by row, the progress window updated), median of 5;
//   admin loop     the loop mero-admin check runs (every row of TblEPKS: LocateAndCheckAgreement with the
//                  row's arguments) in this process on the same data module, the grid not following,
//                  median of 5;
//   admin command  "mero-admin check --format csv" as a child process (wall time, loading included);
//   delete         deleting one registration whose contents go with it (re-reading the questionnaire
//                  datasets), once.
// Target: check all / admin loop at most 1.3 (both in process CPU time; the machine is shared, so wall
// time also counts waiting for a core). The ratio to the whole command is printed as well.

#include "app/core/messages.h"
#include "app/form_main.h"
#include "app/message_dialogs.h"
#include "bench_support.h"
#include "checks/check_module.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/key_text.h"
#include "forms/agreement_step.h"
#include "forms/data_grid.h"
#include "forms/form_epks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace mero;
using namespace mero::bench;

namespace {

struct Timing {
    double cpuMs;
    double wallMs;
};

Timing timed(const std::function<void()>& work) {
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = cpuNanoseconds();
    work();
    return {(cpuNanoseconds() - cpu) / 1e6, wall.nsecsElapsed() / 1e6};
}

// The real wait windows and dialogs, counting how often the progress window is redrawn.
class CountingSink : public DialogSink {
public:
    void showProgress(int minimum, int maximum, int position) override {
        ++progressShown;
        DialogSink::showProgress(minimum, maximum, position);
    }
    int progressShown = 0;
};

// The loop of mero-admin check over every row of the agreement list; the list's grid is told nothing, as
// in the command, which has none.
int adminLoop(TData& data) {
    TCheckModule* checks = data.CheckModule();
    checks->PrepareCheckResults();
    Dataset* l = data.TblEPKS;
    l->disableControls();
    const auto v = [&](const char* name) { return l->fieldByName(QString::fromLatin1(name))->value(); };
    const auto s = [&](const char* name) { return l->fieldByName(QString::fromLatin1(name))->asString(); };
    int failures = 0;
    for (l->first(); !l->eof(); l->next()) {
        TCheckedAgreement a;
        a.ID = KeyText::Join(v("ID_EPKS"), v("ID_INST_EPKS"));
        a.ID_SVAZ = s("ID_SVAZ");
        a.SVAZ = data.TblSVAZ->lookup(QStringLiteral("ID_SVAZ"), {v("ID_SVAZ")}, QStringLiteral("NAZEV"))
                     .toString();
        a.ID_SUBJEKT1 = KeyText::Join(v("ID_SUBJ"), v("ID_INST_SUBJ"));
        a.SUBJEKT1 = s("SUBJ");
        a.ID_SUBJEKT2 = KeyText::Join(v("ID_ZOOS"), v("ID_INST_ZOOS"));
        a.SUBJEKT2 = s("ZOOS");
        a.ROK = int(l->fieldByName(QStringLiteral("ROK"))->asInteger());
        failures +=
            checks->LocateAndCheckAgreement(a, l->fieldByName(QStringLiteral("ID_KS"))->asInteger(),
                                            l->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger(),
                                            int(l->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger()));
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    const int agreements = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const QString source =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(MERO_DELIVERED_DATABASE);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db3"));
    if (!MakeDemoDatabase(QStringLiteral(MERO_ADMIN), source, path,
                          {QStringLiteral("--agreements"), QString::number(agreements)}))
        return 1;

    CountingSink sink;
    TMessages::setSink(&sink);
    TData data;
    const Timing open = timed([&] {
        data.ConnectDatabase(path);
        data.CreateFields();
        data.OpenAll();
    });
    if (!data.DataBase->isOpen() || !data.CheckModule()) {
        std::fprintf(stderr, "cannot open the demo database\n");
        return 1;
    }

    TFormMain window(data);
    InstallAgreementStep(window, data);
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    const auto enterStep2 = [&] {
        window.ShowStep(2);
        QApplication::processEvents();
    };
    const Timing first = timed(enterStep2);
    std::vector<double> laterCpu, laterWall;
    for (int i = 0; i < 5; ++i) {
        window.ShowStep(3);
        QApplication::processEvents();
        const Timing t = timed(enterStep2);
        laterCpu.push_back(t.cpuMs);
        laterWall.push_back(t.wallMs);
    }
    TFormEPKS* list = AgreementList(window);
    if (!list) {
        std::fprintf(stderr, "step 2 shows no agreement list\n");
        return 1;
    }
    const int rows = list->grid()->rowCount();

    std::vector<double> listCpu, listWall, loopCpu, loopWall;
    int listResults = 0, loopResults = 0, progressPerRun = 0;
    TCheckModule* checks = data.CheckModule();
    for (int round = 0; round < 5; ++round) {
        const auto runList = [&] {
            sink.progressShown = 0;
            const Timing t = timed([&] {
                checks->PrepareCheckResults();
                list->CheckAllListed();
            });
            listCpu.push_back(t.cpuMs);
            listWall.push_back(t.wallMs);
            listResults = checks->CheckResults()->RecordCount();
            progressPerRun = sink.progressShown;
        };
        const auto runLoop = [&] {
            const Timing t = timed([&] { loopResults = adminLoop(data); });
            loopCpu.push_back(t.cpuMs);
            loopWall.push_back(t.wallMs);
        };
        // Alternate which goes first so that neither always finds the caches warmed by the other.
        if (round % 2 == 0) {
            runList();
            runLoop();
        } else {
            runLoop();
            runList();
        }
    }

    QTemporaryDir out;
    QElapsedTimer commandClock;
    commandClock.start();
    QProcess check;
    check.start(QStringLiteral(MERO_ADMIN),
                {QStringLiteral("check"), QStringLiteral("--db"), path, QStringLiteral("--format"),
                 QStringLiteral("csv"), QStringLiteral("--out"),
                 out.filePath(QStringLiteral("results.csv"))});
    if (!check.waitForFinished(-1) || check.exitCode() != 0) {
        std::fprintf(stderr, "mero-admin check failed: %s\n", check.readAllStandardError().constData());
        return 1;
    }
    const double commandMs = commandClock.nsecsElapsed() / 1e6;
    const QString commandOutput = QString::fromUtf8(check.readAllStandardOutput()).trimmed();

    // Deleting the focused registration: the database takes its unshared contents along, and the
    // questionnaire datasets are re-read.
    const int before = data.TblEPKS->recordCount();
    const Timing deleted = timed([&] { data.TblEPKS->deleteRecord(); });
    if (data.TblEPKS->recordCount() != before - 1) {
        std::fprintf(stderr, "the registration was not deleted\n");
        return 1;
    }

    const double listMs = median(listCpu), loopMs = median(loopCpu);
    std::printf("agreements listed: %d; data module opened in %.0f ms CPU\n", rows, open.cpuMs);
    std::printf(
        "enter step 2: first %.0f ms CPU (%.0f ms wall), later median of 5 %.0f ms CPU (%.0f ms wall)\n",
        first.cpuMs, first.wallMs, median(laterCpu), median(laterWall));
    std::printf("check all (list): median of 5 %.0f ms CPU (%.0f ms wall), %d results, progress window "
                "redrawn %d times\n",
                listMs, median(listWall), listResults, progressPerRun);
    std::printf("admin loop (in process): median of 5 %.0f ms CPU (%.0f ms wall), %d results\n", loopMs,
                median(loopWall), loopResults);
    std::printf("mero-admin check (whole command, wall): %.0f ms; %s\n", commandMs,
                qPrintable(commandOutput));
    std::printf("delete one registration with its contents: %.0f ms CPU (%.0f ms wall)\n", deleted.cpuMs,
                deleted.wallMs);
    std::printf(
        "ratio check all / admin loop: %.2f (target <= 1.3); check all (wall) / whole command: %.2f\n",
        loopMs > 0 ? listMs / loopMs : 0.0, commandMs > 0 ? median(listWall) / commandMs : 0.0);
    TMessages::setSink(nullptr);
    return 0;
}
