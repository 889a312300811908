// Chart window timings on the largest archive: 65,535 points plotted and first painted after
// the timer fires (goal 300 ms), a zoom and its undo each repainted (goal 100 ms each). The
// same for the largest archive a file may hold (16 MiB, 5.6 million records one second
// apart), with the memory the window takes beyond what the program held before its show
// (goal at most 200 MB).
// Usage: bench_chart [whole.png [zoomed.png [whole-16MiB.png]]]  (the painted chart, for a look)

#include "archive/archivefile.h"
#include "archive/inputfile.h"
#include "devices/archivegen.h"
#include "ui/appstate.h"
#include "ui/prompts.h"
#include "viewers/graphform.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QLineSeries>
#include <QPixmap>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace tirel;

namespace {

class QuietPrompts : public Prompts {
public:
    int errors = 0;
    void confirm(QWidget *, const QString &) override {}
    void error(QWidget *, const QString &text) override
    {
        ++errors;
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
    void errorCaptioned(QWidget *, const QString &, const QString &) override { ++errors; }
    Answer ask(QWidget *, const QString &, const QList<Answer> &) override
    {
        return Answer::Closed;
    }
    QString openFile(QWidget *, const QString &, const QString &, int *) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &) override { return {}; }
};

// A kind 3 archive (4-byte records) of `records` flow values, a few of them over range.
QByteArray bigArchive(int records)
{
    QByteArray a(27, '\0');
    const float maxFlow = 12.5f;
    std::memcpy(a.data() + 8, &maxFlow, 4);
    a[13] = char(60 & 0xFF); // period 60 s
    a[4] = char(200);        // duration beyond 167 minutes: the period stands
    a[19] = char(0x00);      // minute
    a[18] = char(0x08);      // hour
    a[15] = char(0x05);      // day
    a[16] = char(0x03);      // month
    a.reserve(27 + 4 * records);
    for (int i = 0; i < records; ++i) {
        float v = float(10.0 * std::sin(i / 500.0) + 2.0 * std::sin(i / 7.0));
        char b[4];
        std::memcpy(b, &v, 4);
        if (i % 5000 == 4999)
            b[3] = char(0x7F); // over range
        a.append(b, 4);
    }
    return a;
}

// A kind 2 archive of records one second apart filling the largest file.
QByteArray largestArchive()
{
    QByteArray one = sim::generateArchive({2, 65535, 7, 50});
    one[12] = 1; // period 1 s
    one[13] = 0;
    QByteArray a = one;
    const QByteArray records = one.mid(HeaderSize);
    while (a.size() + records.size() <= MaxArchiveFileSize)
        a += records;
    a += records.left(int((MaxArchiveFileSize - a.size()) / 3 * 3));
    return a;
}

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> f = statm.readAll().split(' ');
    return f.size() > 1 ? f[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0.0;
}

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024.0 / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char *what, double ms, double goal)
{
    std::printf("%-44s %8.1f ms   goal %5.0f ms   ratio %.2f\n", what, ms, goal, ms / goal);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    LinkState link;
    link.WorkDir = dir.path();
    AppState state(link);
    state.clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    QuietPrompts prompts;
    // A download in the work directory keeps smalltmp.dat across the closes below.
    {
        QFile f(state.bigPath());
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QByteArray(200, '\xFF'));
    }

    TGraphForm form(state, prompts);
    QPixmap picture, zoomed;
    // Shows the chart of `archive` `rounds` times: plotting, zoom, undo; prints the medians.
    const auto measure = [&](const char *what, const QByteArray &archive, quint8 kind, int rounds) {
        {
            QFile f(state.smallPath());
            if (!f.open(QIODevice::WriteOnly) || f.write(archive) != archive.size())
                return false;
        }
        const qint64 records = (archive.size() - HeaderSize) / RecordWidth(kind);
        const double before = residentMB();
        std::vector<double> plot, plotOnly, zoom, undo, plotCpu;
        for (int round = 0; round < rounds; ++round) {
            state.ArchiveKind = kind;
            state.NextView = ViewChart;
            form.show();
            QApplication::processEvents();

            QElapsedTimer t;
            const std::clock_t cpu = std::clock();
            t.start();
            form.TimerTimer();
            const double plotted = t.nsecsElapsed() / 1e6;
            plotCpu.push_back(1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC);
            QApplication::processEvents(); // deferred layout of axes and labels
            picture = form.chartView()->grab();
            plot.push_back(t.nsecsElapsed() / 1e6);
            plotOnly.push_back(plotted);
            if (form.plottedCount() != records) {
                std::fprintf(stderr, "plotted %d points, expected %lld\n", int(form.plottedCount()),
                             static_cast<long long>(records));
                return false;
            }

            // Zoom into the middle fifth as a mouse rectangle would, then undo it.
            const QRectF area = form.chart()->plotArea();
            t.restart();
            form.chart()->zoomIn(QRectF(area.left() + area.width() * 0.4,
                                        area.top() + area.height() * 0.2, area.width() * 0.2,
                                        area.height() * 0.6));
            form.ChartZoom();
            QApplication::processEvents();
            zoomed = form.chartView()->grab();
            zoom.push_back(t.nsecsElapsed() / 1e6);

            t.restart();
            form.btnUndoZoomClick();
            QApplication::processEvents();
            form.chartView()->grab();
            undo.push_back(t.nsecsElapsed() / 1e6);

            form.btnCloseClick();
        }
        std::printf("chart window, %s, %lld points, %dx%d view, median of %d rounds\n", what,
                    static_cast<long long>(records), form.chartView()->width(),
                    form.chartView()->height(), rounds);
        report("plotting alone", median(plotOnly), 300);
        report("  of it on this process's processor time", median(plotCpu), 300);
        report("plotting and first paint", median(plot), 300);
        report("zoom and repaint", median(zoom), 100);
        report("undo zoom and repaint", median(undo), 100);
        std::printf("%-44s %8.1f MB   goal   200 MB   (%.1f MB before the show)\n",
                    "memory beyond the program before the show", peakMB() - before, before);
        return true;
    };

    if (!measure("65,535 records", bigArchive(65535), 3, 5))
        return 1;
    const QPixmap whole = picture, wholeZoomed = zoomed;
    if (!measure("16 MiB", largestArchive(), 2, 3))
        return 1;
    if (prompts.errors)
        return 1;
    if (argc > 3)
        picture.save(QString::fromLocal8Bit(argv[3]));
    picture = whole;
    zoomed = wholeZoomed;
    if (argc > 1)
        picture.save(QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        zoomed.save(QString::fromLocal8Bit(argv[2]));
    return 0;
}
