// Time of the table view text and of the saved report for a full archive of 65,535 records.
// The goal: well under 100 ms each, so the table view fills without a noticeable wait.
#include "archive/report.h"
#include "devices/archivegen.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace tirel;

int main()
{
    std::printf("bench_report: 65,535 records, best of 5 runs\n");
    for (const quint8 kind : {quint8(1), quint8(3)}) {
        const QByteArray archive = sim::generateArchive({kind, 65535, 7, 50});
        const ArchiveHeader h = headerAt(archive);
        HeaderTexts texts;
        DecodeArchiveHeader(h, kind, texts, QLatin1Char(','));
        const RecordParameters params = ReadRecordParameters(h, kind);
        qint64 bestTable = -1, bestSaved = -1;
        qsizetype sink = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            sink += ReportTableText(archive, params, 2026).size();
            const qint64 table = t.nsecsElapsed();
            t.restart();
            sink += SavedReportBytes(archive, kind, texts, params, 2026).size();
            const qint64 saved = t.nsecsElapsed();
            bestTable = bestTable < 0 ? table : std::min(bestTable, table);
            bestSaved = bestSaved < 0 ? saved : std::min(bestSaved, saved);
        }
        std::printf("kind %d: table text %.1f ms, saved file %.1f ms (goal < 100 ms)  [%lld]\n",
                    kind, bestTable / 1e6, bestSaved / 1e6, static_cast<long long>(sink));
    }
    return 0;
}
