// The text report of the largest archive a flow meter can hold (65,535 records): the table
// view fill against the floor of QPlainTextEdit::setPlainText, the saved text file, and the
// peak memory of the run.

#include "archive/cp1251.h"
#include "archive/report.h"
#include "ui/prompts.h"
#include "viewers/reportview.h"
#include "viewers/textform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using namespace tirel;

namespace {

const int kRecords = 65535;

class SavePrompts : public Prompts {
public:
    QString savePath;
    QStringList errors;
    void confirm(QWidget *, const QString &) override {}
    void error(QWidget *, const QString &text) override { errors << text; }
    void errorCaptioned(QWidget *, const QString &, const QString &text) override
    {
        errors << text;
    }
    Answer ask(QWidget *, const QString &, const QList<Answer> &) override { return Answer::Ok; }
    QString openFile(QWidget *, const QString &, const QString &, int *) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &) override { return savePath; }
};

// A kind 1 archive: start 05.03 14:30, period 60 s, two decimals, м3/ч, varying flows with
// an over-range mark now and then.
QByteArray bigArchive()
{
    QByteArray a(27, '\0');
    a[8] = 0x00;
    a[9] = 0x48;
    a[10] = 0x42;
    a[11] = 0x20;
    a.replace(12, 4, "60  ");
    a[16] = 0x30;
    a[17] = 0x14;
    a[18] = 0x05;
    a[19] = 0x03;
    a.replace(20, 6, "  100 ");
    a[26] = 0x01;
    a.reserve(27 + 3 * kRecords);
    for (int i = 0; i < kRecords; ++i) {
        if (i % 997 == 996) {
            a.append("\xFF\xFF\x7F", 3);
            continue;
        }
        const float v = 10.0f + float(i % 4000) * 0.01f;
        quint32 bits = 0;
        std::memcpy(&bits, &v, 4);
        a.append(char(bits >> 8)).append(char(bits >> 16)).append(char(bits >> 24));
    }
    return a;
}

// Waits until every pending paint and layout event of the shown widgets has run.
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

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    LinkState link;
    link.WorkDir = dir.path();
    AppState app(link);
    SavePrompts prompts;
    QFile small(app.smallPath());
    if (!small.open(QIODevice::WriteOnly) || small.write(bigArchive()) < 0)
        return 1;
    small.close();

    TTextForm form(app, prompts);
    form.resize(1200, 800);
    app.NextView = ViewTable;
    form.show();
    settle();

    // The fill: from the start of the table pass to the last line on screen.
    QElapsedTimer timer;
    timer.start();
    form.TimerTimer();
    settle();
    form.RichEdit->verticalScrollBar()->setValue(form.RichEdit->verticalScrollBar()->maximum());
    settle();
    const double fillMs = timer.nsecsElapsed() / 1e6;
    const QString report = form.RichEdit->toPlainText();
    const int lines = int(form.RichEdit->lineCount());

    // The floor: the same text set plainly on a shown plain editor.
    QPlainTextEdit plain;
    plain.resize(1200, 800);
    plain.setReadOnly(true);
    plain.show();
    settle();
    timer.restart();
    plain.setPlainText(report);
    settle();
    plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
    settle();
    const double floorMs = timer.nsecsElapsed() / 1e6;

    prompts.savePath = dir.filePath(QStringLiteral("report.txt"));
    timer.restart();
    form.btnSaveClick();
    const double saveMs = timer.nsecsElapsed() / 1e6;
    const qint64 saved = QFileInfo(prompts.savePath).size();

    // Of the save, the part that makes the bytes (the rest is the file and its sync to disk).
    QFile archiveFile(app.smallPath());
    archiveFile.open(QIODevice::ReadOnly);
    const QByteArray archive = archiveFile.readAll();
    const ArchiveHeader header = headerAt(archive);
    HeaderTexts texts;
    DecodeArchiveHeader(header, 1, texts, operatorDecimalSeparator());
    const RecordParameters params = ReadRecordParameters(header, 1);
    timer.restart();
    const QByteArray bytes = SavedReportBytes(archive, 1, texts, params, 2025);
    const double bytesMs = timer.nsecsElapsed() / 1e6;

    std::printf("text report of %d records (%d lines)\n", kRecords, lines);
    std::printf("table view fill:        %8.1f ms\n", fillMs);
    std::printf("setPlainText floor:     %8.1f ms\n", floorMs);
    std::printf("fill / floor:           %8.2f   (goal <= 2.5)\n", fillMs / floorMs);
    std::printf("saved text file:        %8.1f ms, %lld bytes   (goal < 100 ms)\n", saveMs,
                static_cast<long long>(saved));
    std::printf("  of which making bytes:%8.1f ms, %lld bytes\n", bytesMs,
                static_cast<long long>(bytes.size()));
    std::printf("peak memory:            %8ld KiB\n", peakKiB());
    if (!prompts.errors.isEmpty())
        std::printf("errors: %s\n", qPrintable(prompts.errors.join(QStringLiteral("; "))));
    return prompts.errors.isEmpty() && saved > 0 ? 0 : 1;
}
