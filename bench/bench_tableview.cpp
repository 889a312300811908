// The table view of the text window on the largest archive of a flow meter (65,535 records)
// and on the largest archive a file may hold (16 MiB, 5.6 million records one second apart,
// 64 days): from the table pass to the first lines on screen, a jump to the middle and to
// the end, a selection of a screenful copied, and the peak memory of the whole program.
// Goals for 16 MiB: shown within 1 s, at most 200 MB peak. Each archive is measured in a
// fresh copy of the benchmark (`--one`), so that each peak is its own.
// Usage: bench_tableview [picture-prefix]  (the view at the middle, for a look by eye)

#include "archive/archivefile.h"
#include "archive/inputfile.h"
#include "devices/archivegen.h"
#include "ui/appstate.h"
#include "ui/prompts.h"
#include "viewers/reportview.h"
#include "viewers/textform.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using namespace tirel;

namespace {

class QuietPrompts : public Prompts {
public:
    QStringList errors;
    void confirm(QWidget *, const QString &) override {}
    void error(QWidget *, const QString &text) override { errors << text; }
    void errorCaptioned(QWidget *, const QString &, const QString &text) override
    {
        errors << text;
    }
    Answer ask(QWidget *, const QString &, const QList<Answer> &) override { return Answer::Ok; }
    QString openFile(QWidget *, const QString &, const QString &, int *) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &) override { return {}; }
};

// A kind 2 archive of records one second apart, `bytes` long at the most.
QByteArray archiveOf(qint64 bytes)
{
    QByteArray one = sim::generateArchive({2, 65535, 7, 50});
    one[12] = 1; // period 1 s
    one[13] = 0;
    QByteArray a = one.left(int(std::min<qint64>(one.size(), bytes)));
    const QByteArray records = one.mid(HeaderSize);
    while (a.size() + records.size() <= bytes)
        a += records;
    a += records.left(int((bytes - a.size()) / 3 * 3));
    return a;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One archive in this process: prints "<records> <show ms> <middle ms> <end ms> <copy ms>
// <copied chars> <peak KiB>".
int measureOne(int argc, char **argv, qint64 bytes, const QString &picture)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    LinkState link;
    link.WorkDir = dir.path();
    AppState app(link);
    QuietPrompts prompts;
    {
        QFile small(app.smallPath());
        const QByteArray archive = archiveOf(bytes);
        if (!small.open(QIODevice::WriteOnly) || small.write(archive) != archive.size())
            return 1;
    }
    TTextForm form(app, prompts);
    form.resize(1200, 800);
    app.NextView = ViewTable;
    form.show();
    settle();
    ReportView *view = form.RichEdit;

    QElapsedTimer timer;
    timer.start();
    form.TimerTimer();
    view->viewport()->repaint();
    const double showMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    view->scrollToLine(view->lineCount() / 2);
    view->viewport()->repaint();
    const double middleMs = timer.nsecsElapsed() / 1e6;
    if (!picture.isEmpty())
        form.grab().save(picture);

    timer.restart();
    view->scrollToLine(view->lineCount());
    view->viewport()->repaint();
    const double endMs = timer.nsecsElapsed() / 1e6;

    // A screenful and a half selected from the middle, copied.
    const qint64 top = view->lineCount() / 2;
    timer.restart();
    view->setSelection({top, 0}, {top + view->visibleLineCount() * 3 / 2, 0});
    view->copy();
    const double copyMs = timer.nsecsElapsed() / 1e6;
    const qint64 copied = QGuiApplication::clipboard()->text().size();

    std::printf("%lld %f %f %f %f %lld %ld\n", static_cast<long long>(view->lineCount() - 27),
                showMs, middleMs, endMs, copyMs, static_cast<long long>(copied), peakKiB());
    return prompts.errors.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--one") == 0)
        return measureOne(1, argv, QByteArray(argv[2]).toLongLong(),
                          argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());

    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::printf("table view of the text window, 1200x800, each archive in a fresh process\n");
    const qint64 sizes[] = {HeaderSize + 3 * 65535, MaxArchiveFileSize};
    const char *names[] = {"65,535 records", "16 MiB"};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        QStringList args{QStringLiteral("--one"), QString::number(sizes[i])};
        if (!prefix.isEmpty())
            args << prefix + QStringLiteral("%1.png").arg(i == 0 ? "65535" : "16MiB");
        QProcess p;
        p.start(QString::fromLocal8Bit(argv[0]), args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::printf("%-15s failed: %s\n", names[i], p.readAllStandardError().constData());
            ok = false;
            continue;
        }
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 7) {
            ok = false;
            continue;
        }
        std::printf("%-15s %9lld records: shown %7.1f ms (goal <= 1000), middle %6.1f ms, end "
                    "%6.1f ms, copy of %lld characters %6.1f ms, peak %6.1f MB (goal <= 200)\n",
                    names[i], f[0].toLongLong(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(),
                    f[5].toLongLong(), f[4].toDouble(), f[6].toDouble() * 1024 / 1e6);
    }
    return ok ? 0 : 1;
}
