// Chart window timings on the largest archive: 65,535 points plotted and first painted after
// the timer fires (goal 300 ms), a zoom and its undo each repainted (goal 100 ms each).
// Usage: bench_chart [whole.png [zoomed.png]]  (the painted chart, for a look by eye)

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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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
    QString openFile(QWidget *, const QString &, int *) override { return {}; }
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
    AppState state;
    state.WorkDir = dir.path();
    state.clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    QuietPrompts prompts;
    const int records = 65535;
    {
        QFile f(state.smallPath());
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(bigArchive(records));
    }
    // A download in the work directory keeps smalltmp.dat across the closes below.
    {
        QFile f(state.bigPath());
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QByteArray(200, '\xFF'));
    }

    TGraphForm form(state, prompts);
    std::vector<double> plot, plotOnly, zoom, undo;
    QPixmap picture, zoomed;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        state.ArchiveKind = 3;
        state.NextView = ViewChart;
        form.show();
        QApplication::processEvents();

        QElapsedTimer t;
        t.start();
        form.TimerTimer();
        const double plotted = t.nsecsElapsed() / 1e6;
        QApplication::processEvents(); // deferred layout of axes and labels
        picture = form.chartView()->grab();
        plot.push_back(t.nsecsElapsed() / 1e6);
        plotOnly.push_back(plotted);
        if (form.plottedPoints().size() != records) {
            std::fprintf(stderr, "plotted %d points, expected %d\n",
                         int(form.plottedPoints().size()), records);
            return 1;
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
    if (prompts.errors)
        return 1;

    std::printf("chart window, %d points, %dx%d view, median of %d rounds\n", records,
                form.chartView()->width(), form.chartView()->height(), rounds);
    report("plotting alone", median(plotOnly), 300);
    report("plotting and first paint", median(plot), 300);
    report("zoom and repaint", median(zoom), 100);
    report("undo zoom and repaint", median(undo), 100);
    if (argc > 1)
        picture.save(QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        zoomed.save(QString::fromLocal8Bit(argv[2]));
    return 0;
}
