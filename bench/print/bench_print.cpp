// The printed questionnaire forms: how long one form takes to prepare, and the year's archive copy.
//
// A demo database of N agreements (default 1,000, all of one year) is made from the delivered
// database with mero-admin demo. Then:
//   - one form: for every agreement of variant 1, locating it, setting the report variables, rendering
//     the form from the description and laying it out in pages for a PDF writer; median CPU time;
//   - the year: every listed agreement of the year into one PDF file, as mero-admin print --year does;
//     CPU time, pages and file size.
//
// Usage: bench_print [--agreements N] [--db DEMO_DATABASE]

#include "bench_support.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/questionnaire_form.h"
#include "reports/render/report_pages.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace mero;
using namespace mero::bench;

namespace {

class YearForms : public ReportSource {
public:
    explicit YearForms(TData& data) : m_data(data) {}
    bool next(ReportDocument* report) override {
        Dataset* list = m_data.TblEPKS;
        if (m_row >= list->recordCount())
            return false;
        list->setRecNo(m_row++);
        m_data.LocateAgreement(list->fieldByName(QStringLiteral("ID_KS"))->asInteger(),
                               list->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger());
        m_data.SetReportVariables();
        *report = ReportEPKS(m_data,
                             static_cast<int>(list->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger()));
        return true;
    }

private:
    TData& m_data;
    int m_row = 0;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int agreements = 1000;
    QString dbPath;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--agreements"))
            agreements = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--db"))
            dbPath = args[i + 1];
    }
    QTemporaryDir dir;
    if (dbPath.isEmpty()) {
        dbPath = dir.filePath(QStringLiteral("demo.db3"));
        if (!MakeDemoDatabase(QStringLiteral(MERO_ADMIN), QStringLiteral(MERO_DELIVERED_DATABASE), dbPath,
                              {QStringLiteral("--agreements"), QString::number(agreements),
                               QStringLiteral("--years"), QStringLiteral("2026-2026")}))
            return 1;
    }
    TData data;
    if (!data.ConnectDatabase(dbPath))
        return 1;
    data.CreateFields();
    data.OpenAll();

    // One form of variant 1 at a time, laid out in pages.
    QList<qint64> times;
    int formPages = 0;
    Dataset* list = data.TblEPKS;
    for (list->first(); !list->eof(); list->next()) {
        if (list->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger() != 1)
            continue;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        const qint64 start = cpuNanoseconds();
        data.LocateAgreement(list->fieldByName(QStringLiteral("ID_KS"))->asInteger(),
                             list->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger());
        data.SetReportVariables();
        const ReportDocument report = ReportEPKS(data, 1);
        ApplyReportPageLayout(report, &writer);
        ReportPages pages(report, ReportTextDocument(report), &writer);
        times << cpuNanoseconds() - start;
        formPages = pages.count();
    }
    std::sort(times.begin(), times.end());
    if (!times.isEmpty())
        print(QStringLiteral(
                  "one form 01 prepared (located, variables, rendered, %1 pages laid out): median %2 ms "
                  "CPU over %3 agreements (min %4 ms, max %5 ms)")
                  .arg(formPages)
                  .arg(times.at(times.size() / 2) / 1e6, 0, 'f', 1)
                  .arg(times.size())
                  .arg(times.first() / 1e6, 0, 'f', 1)
                  .arg(times.last() / 1e6, 0, 'f', 1));

    // The whole year into one PDF.
    const QString pdf = dir.filePath(QStringLiteral("rok.pdf"));
    YearForms forms(data);
    const qint64 start = cpuNanoseconds();
    const int pages = WriteReportPdf(forms, pdf);
    const qint64 cpu = cpuNanoseconds() - start;
    print(QStringLiteral("year of %1 agreements: %2 pages, %3 s CPU, %4 MB")
              .arg(list->recordCount())
              .arg(pages)
              .arg(cpu / 1e9, 0, 'f', 1)
              .arg(QFileInfo(pdf).size() / 1e6, 0, 'f', 1));
    return 0;
}
