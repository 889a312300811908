// Printing and "сохранить в PDF" of the text report at flat cost: the pages of archives of
// 65,535 records (the most a flow meter holds), 1 MiB and 16 MiB, the time each takes and the
// peak memory of the whole program, each case in a process of its own. The printout goes to
// a PDF file through QPrinter, as a CUPS queue receives it.
//
//   bench_print                          all cases, one table
//   bench_print RECORDS print|pdf        one case (what the table runs)

#include "ui/appstate.h"
#include "ui/prompts.h"
#include "viewers/textform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using namespace tirel;

namespace {

class YesPrompts : public Prompts {
public:
    QString savePath;
    QString asked;
    QStringList errors;
    void confirm(QWidget *, const QString &) override {}
    void error(QWidget *, const QString &text) override { errors << text; }
    void errorCaptioned(QWidget *, const QString &, const QString &text) override
    {
        errors << text;
    }
    Answer ask(QWidget *, const QString &text, const QList<Answer> &) override
    {
        asked = text;
        return Answer::Yes;
    }
    QString openFile(QWidget *, const QString &, const QString &, int *) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &) override { return savePath; }
    QString saveFileAs(QWidget *, FileRequest &) override { return savePath; }
};

// A kind 1 archive of `records` records: start 05.03 14:30, 60 s, two decimals, м3/ч.
QByteArray archiveOf(qint64 records)
{
    QByteArray a(27, '\0');
    a[9] = 0x48;
    a[10] = 0x42;
    a[11] = 0x20;
    a.replace(12, 4, "60  ");
    a[16] = 0x30;
    a[17] = 0x14;
    a[18] = 0x05;
    a[19] = 0x03;
    a.replace(20, 6, "  100 ");
    a.reserve(27 + records * 3);
    for (qint64 i = 0; i < records; ++i) {
        const float f = float(i % 5000) / 100.0f;
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        a.append(char(bits >> 8)).append(char(bits >> 16)).append(char(bits >> 24));
    }
    return a;
}

// Processor seconds of the run so far: the machine's other work does not count.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int runCase(qint64 records, const QString &mode)
{
    QTemporaryDir dir;
    LinkState link;
    link.WorkDir = dir.path();
    AppState app(link);
    QFile small(app.smallPath());
    if (!small.open(QIODevice::WriteOnly) || small.write(archiveOf(records)) < 0)
        return 1;
    small.close();
    YesPrompts prompts;
    TTextForm form(app, prompts);
    app.NextView = ViewTable;
    form.show();
    while (form.fillPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    if (mode == QLatin1String("print")) {
        form.setPrintOutputFile(out);
        form.btnPrintClick();
    } else {
        prompts.savePath = out;
        form.btnSavePdfClick();
    }
    const qint64 ms = timer.elapsed();
    const double cpu = cpuSeconds() - cpuBefore;
    if (!prompts.errors.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(prompts.errors.join(QLatin1Char('\n'))));
        return 1;
    }
    QFile pdf(out);
    if (!pdf.open(QIODevice::ReadOnly))
        return 1;
    qint64 pages = 0;
    while (!pdf.atEnd()) {
        const QByteArray line = pdf.readLine();
        if (line == "/Type /Page\n")
            ++pages;
    }
    std::printf("%lld %lld %.1f %.1f %.1f %.1f\n", records, pages, ms / 1000.0, cpu,
                peakKiB() / 1024.0, QFileInfo(out).size() / 1048576.0);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 3)
        return runCase(args[1].toLongLong(), args[2]);

    std::printf("%-22s %-6s %8s %9s %9s %10s %9s\n", "archive", "job", "pages", "time, s", "CPU, s",
                "peak, MB", "PDF, MB");
    const struct {
        const char *name;
        qint64 records;
    } cases[] = {{"65,535 records", 65535},
                 {"1 MiB (349,525 rec.)", (1 << 20) / 3},
                 {"16 MiB (5.6 M rec.)", (16 << 20) / 3}};
    int status = 0;
    for (const auto &c : cases) {
        for (const char *mode : {"print", "pdf"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QApplication::applicationFilePath(),
                        {QString::number(c.records), QLatin1String(mode)});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                std::printf("%-22s %-6s failed\n", c.name, mode);
                status = 1;
                continue;
            }
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            std::printf("%-22s %-6s %8s %9s %9s %10s %9s\n", c.name, mode, f.value(1).constData(),
                        f.value(2).constData(), f.value(3).constData(), f.value(4).constData(),
                        f.value(5).constData());
            std::fflush(stdout);
        }
    }
    return status;
}
