/*
 * Tests reading the result array from a simulated measuring unit into lort_log.txt, through the
 * link function, the main form's handler and the tirel command. startUnit() puts a simulator with
 * chosen cells and faults into the test's work folder, where the code under test has to find it
 * before it can read. Each level is then judged by the log's exact bytes and by what the user gets
 * to see: status texts, gauge, controls or exit code. Lines received before a fault stay in the
 * log, so the outcome, not the file, tells whether the data is good.
 */
#include "app/mainform.h"
#include "exchangewait.h"
#include "link/discovery.h"
#include "logging/resultarray.h"
#include "scriptedprompts.h"
#include "sim/devicesim.h"
#include "testpaths.h"
#include "unitworkdir.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tirel;

namespace {

// A file that cannot be opened gives a marker text, so a log that was never created differs from
// the empty log expected when all cells are empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The lines a readout writes for the given cells: one per filled cell.
QByteArray linesOf(const QVector<quint16> &cells)
{
    QByteArray out;
    for (quint16 v : cells) {
        // 0xFFFF marks an empty cell, so 65534 is the largest value that gives a line, and 0 gives
        // one too.
        if (v != 0xFFFF)
            out += QByteArray::number(v) + "\r\n";
    }
    return out;
}

} // namespace

class TestResultArray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readout_data();
    void readout();
    void handlerShowsOutcomeAndRestoresControls();
    void handlerWithoutUnit();
    void commandLine_data();
    void commandLine();

private:
    std::unique_ptr<sim::DeviceSimulator> startUnit(const QVector<quint16> &cells,
                                                    const sim::Faults &faults = {});

    // Qt Test calls init() and cleanup() around every data row, so each row gets its own set-up of
    // the folder.
    UnitWorkDir m_work;
};

void TestResultArray::init()
{
    QVERIFY(m_work.setUp());
}

void TestResultArray::cleanup()
{
    m_work.tearDown();
}

// The caller owns the simulator and has to keep it for as long as the unit should answer. A failed
// start only prints a warning; the test then fails when it does not find the unit.
std::unique_ptr<sim::DeviceSimulator> TestResultArray::startUnit(const QVector<quint16> &cells,
                                                                 const sim::Faults &faults)
{
    sim::DeviceConfig config;
    config.folder = m_work.ports();
    config.comNumber = 2;
    config.kind = sim::MeasuringUnit;
    config.resultArray = cells;
    config.faults = faults;
    auto device = std::make_unique<sim::DeviceSimulator>(config);
    QString error;
    if (!device->start(&error))
        qWarning("simulator: %s", qPrintable(error));
    return device;
}

void TestResultArray::readout_data()
{
    QTest::addColumn<QVector<quint16>>("cells");
    QTest::addColumn<int>("stopAfterBytes");
    QTest::addColumn<bool>("badSum");
    QTest::addColumn<int>("flipDataByte");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("gaugeSteps");

    QVector<quint16> mixed{12345, 0xFFFF, 65534, 0, 0xFFFF, 1};
    QVector<quint16> many;
    // The largest value is 698 * 90 = 62820, which fits 16 bits and cannot be mistaken for an
    // empty cell.
    for (int i = 0; i < 700; ++i)
        many << (i % 3 == 0 ? quint16(0xFFFF) : quint16(i * 90));

    // All 64512 bytes 0xFF sum to 0: the last byte 0x00 matches.
    QTest::newRow("all cells empty") << QVector<quint16>{} << -1 << false << -1
                                     << int(ReadoutOutcome::Completed) << QByteArray() << 100;
    QTest::newRow("filled cells in cell order")
        << mixed << -1 << false << -1 << int(ReadoutOutcome::Completed)
        << QByteArray("12345\r\n65534\r\n0\r\n1\r\n") << 100;
    // At two bytes per cell, 1000 bytes are the first 500 cells, and their lines stay in the log.
    // The gauge reaches only 1, since 1000 of 64512 bytes is about 1.5 percent.
    QTest::newRow("unit stops after 1000 bytes")
        << many << 1000 << false << -1 << int(ReadoutOutcome::LinkBroken)
        << linesOf(many.mid(0, 500)) << 1;
    // All the data has arrived and the gauge is full, but without the sum byte the readout still
    // counts as a broken link.
    QTest::newRow("unit stops before the sum")
        << mixed << 64512 << false << -1 << int(ReadoutOutcome::LinkBroken) << linesOf(mixed)
        << 100;
    QTest::newRow("wrong sum keeps every line")
        << mixed << -1 << true << -1 << int(ReadoutOutcome::Corrupted) << linesOf(mixed) << 100;
    // Cells are sent low byte first: 12345 is 0x3039, and changing the lowest bit of byte 0 gives
    // 0x3038, or 12344. The wrong value is still logged, and only the sum reveals it.
    QTest::newRow("corrupted data byte")
        << mixed << -1 << false << 0 << int(ReadoutOutcome::Corrupted)
        << QByteArray("12344\r\n65534\r\n0\r\n1\r\n") << 100;
}

void TestResultArray::readout()
{
    QFETCH(QVector<quint16>, cells);
    QFETCH(int, stopAfterBytes);
    QFETCH(bool, badSum);
    QFETCH(int, flipDataByte);
    QFETCH(int, outcome);
    QFETCH(QByteArray, lines);
    QFETCH(int, gaugeSteps);

    sim::Faults faults;
    faults.stopAfterBytes = stopAfterBytes;
    faults.badSum = badSum;
    faults.flipDataByte = flipDataByte;
    auto device = startUnit(cells, faults);

    LinkState link;
    link.WorkDir = m_work.path();
    QStringList statuses;
    QList<int> gauge;
    // Set before the search for the unit, so the expected statuses cover both the search and the
    // readout.
    link.ui.status = [&](const QString &text) { statuses << text; };
    link.ui.gauge = [&](int value) { gauge << value; };
    QFile::remove(link.workPath(QStringLiteral("lort_log.txt")));
    QVERIFY(FindMeasuringUnit(link));

    QCOMPARE(int(ReadResultArray(link)), outcome);
    // The link is closed after every outcome, the successful one included.
    QVERIFY(!link.Connected);
    QVERIFY(!link.port.isOpen());
    QCOMPARE(readAll(link.workPath(QStringLiteral("lort_log.txt"))), lines);
    QCOMPARE(statuses, (QStringList{QStringLiteral("СОЕДИНЕНИЕ УСТАНОВЛЕНО"),
                                    QStringLiteral("выполняется считывание")}));
    // Shown at 0, advanced one step at a time, hidden at the end.
    QList<int> expected{0};
    for (int step = 1; step <= gaugeSteps; ++step)
        expected << step;
    expected << -1;
    QCOMPARE(gauge, expected);
    // 0x1F is the last byte the unit receives on every row, so nothing is sent to it after the
    // readout has been requested.
    QCOMPARE(device->observed().received.right(1), QByteArray("\x1F"));
}

void TestResultArray::handlerShowsOutcomeAndRestoresControls()
{
    auto device = startUnit({389, 0xFFFF, 49153});
    LinkState link;
    AppState app{link};
    ScriptedPrompts prompts;
    TMainForm form(app, link, prompts);
    // Old content in the log shows that a readout replaces the file and does not append to it.
    QFile stale(app.workPath(QStringLiteral("lort_log.txt")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("an earlier log\r\n");
    stale.close();

    form.btnLogReadClick();
    // The click starts the exchange, and the results can be checked only after this wait for its
    // end.
    QVERIFY(exchangeDone(form));
    QCOMPARE(form.PanelMsg->text(), QStringLiteral("СЧИТЫВАНИЕ ЗАВЕРШЕНО"));
    QCOMPARE(readAll(app.workPath(QStringLiteral("lort_log.txt"))), QByteArray("389\r\n49153\r\n"));
    QVERIFY(form.Gauge->isHidden());
    // The gauge is hidden but keeps its final value, which shows that it ran to the end.
    QCOMPARE(form.Gauge->value(), 100);
    for (QWidget *c :
         {static_cast<QWidget *>(form.btnOpen), static_cast<QWidget *>(form.btnRead),
          static_cast<QWidget *>(form.cbNumbers), static_cast<QWidget *>(form.btnReadLORT),
          static_cast<QWidget *>(form.btnTabLORT), static_cast<QWidget *>(form.btnLog),
          static_cast<QWidget *>(form.btnLogRead)})
        QVERIFY(c->isEnabled());
    QVERIFY(!form.btnLog->isChecked());
    QVERIFY(!link.Connected);
    QVERIFY(prompts.shown.isEmpty());

    // The running simulator is given a new set of faults with only badSum changed, so the next
    // click reads the same cells with a wrong sum.
    device->setFaults([] {
        sim::Faults f;
        f.badSum = true;
        return f;
    }());
    form.btnLogReadClick();
    QVERIFY(exchangeDone(form));
    QCOMPARE(form.PanelMsg->text(), QStringLiteral("ПРИНЯТЫЕ ДАННЫЕ ИСКАЖЕНЫ"));

    // A log that cannot be created ends the command with the platform's error text.
    QVERIFY(QFile::remove(app.workPath(QStringLiteral("lort_log.txt"))));
    // A folder of the same name makes the log impossible to create. The file had to be removed
    // first, because mkdir fails on an existing name.
    QVERIFY(QDir().mkdir(app.workPath(QStringLiteral("lort_log.txt"))));
    // Forgets the bytes of the two earlier readouts, so the last check below sees this attempt
    // alone.
    device->clearObserved();
    form.btnLogReadClick();
    QVERIFY(exchangeDone(form));
    // One prompt in total also means that the wrong sum before it raised none.
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown.at(0).kind, QStringLiteral("error"));
    QVERIFY(!link.Connected);
    QVERIFY(form.btnLog->isEnabled());
    // The log failed to open before the array was requested, so the unit never received 0x1F.
    QVERIFY(!device->observed().received.contains('\x1F'));
}

void TestResultArray::handlerWithoutUnit()
{
    LinkState link;
    AppState app{link};
    ScriptedPrompts prompts;
    TMainForm form(app, link, prompts);
    form.btnLogReadClick();
    QVERIFY(exchangeDone(form));
    QCOMPARE(form.PanelMsg->text(), QStringLiteral("НЕТ СОЕДИНЕНИЯ"));
    // With no simulator running the search fails, and no log may be created before a unit is
    // found.
    QVERIFY(!QFile::exists(app.workPath(QStringLiteral("lort_log.txt"))));
    QVERIFY(form.btnLog->isEnabled());
    QVERIFY(form.btnOpen->isEnabled());
    QVERIFY(form.Gauge->isHidden());
}

void TestResultArray::commandLine_data()
{
    QTest::addColumn<bool>("unit");
    QTest::addColumn<bool>("badSum");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // The file written on standard output, the status texts on standard error.
    QTest::newRow("completed") << true << false << 0 << QStringLiteral("lort_log.txt\n")
                               << QStringLiteral("СЧИТЫВАНИЕ ЗАВЕРШЕНО");
    // A wrong sum ends with exit code 1 and no file name on standard output, although the log has
    // been written.
    QTest::newRow("wrong sum") << true << true << 1 << QString()
                               << QStringLiteral("ПРИНЯТЫЕ ДАННЫЕ ИСКАЖЕНЫ");
    QTest::newRow("no unit") << false << false << 1 << QString()
                             << QStringLiteral("НЕТ СОЕДИНЕНИЯ");
}

void TestResultArray::commandLine()
{
    QFETCH(bool, unit);
    QFETCH(bool, badSum);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    sim::Faults faults;
    faults.badSum = badSum;
    // Declared outside the if so that the simulator outlives the command, which runs as a separate
    // process.
    std::unique_ptr<sim::DeviceSimulator> device;
    if (unit)
        device = startUnit({4, 0xFFFF, 2}, faults);
    // The variable has the same name as the namespace, but a name before :: is looked up only
    // among namespaces and types, so tirel::test below still works.
    QProcess tirel;
    tirel.setWorkingDirectory(m_work.path());
    tirel.start(tirel::test::buildPath(QStringLiteral("/tirel")),
                {QStringLiteral("log"), QStringLiteral("--array")});
    QVERIFY(tirel.waitForFinished(30000));
    QCOMPARE(tirel.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(tirel.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(tirel.readAllStandardError());
    // The expected output is matched at its end, which leaves room for a folder before the file
    // name; an empty expectation requires no output at all.
    if (!out.isEmpty())
        QVERIFY2(stdOut.endsWith(out), qPrintable(stdOut));
    else
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
    if (!err.isEmpty())
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // Checked for the wrong sum too, since its lines have to be in the log as well.
    if (unit)
        QCOMPARE(readAll(m_work.filePath(QStringLiteral("lort_log.txt"))),
                 QByteArray("4\r\n2\r\n"));
}

QTEST_MAIN(TestResultArray)
#include "tst_resultarray.moc"
