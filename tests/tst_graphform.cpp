/*
 * Drives the chart window, TGraphForm, with archives built byte by byte, and checks its axes,
 * labels, plotted points, mouse actions, printing and saving. A test writes smalltmp.dat into a
 * temporary work directory, sets the archive kind in AppState and shows the form, which fixes the
 * scales at once but leaves plotting to a timer. Most tests then call TimerTimer() themselves
 * instead of waiting. ScriptedPrompts stands in for message boxes and save dialogs: it hands out
 * queued answers and records what was shown. Each test gets a new directory, state and form.
 */
#include "scriptedprompts.h"

#include "archive/chartscale.h"
#include "archive/cp1251.h"
#include "archive/headerdecoder.h"
#include "archive/recorddecoder.h"
#include "ui/appstate.h"
#include "viewers/graphform.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace tirel;

namespace {

using Stamp = std::array<quint8, 4>; // BCD minute, hour, day, month

// Gives the raw bytes of the float, lowest byte first. 12.5 is 0x41480000, so the result is 00 00
// 48 41.
QByteArray floatBytes(float v)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4); // little-endian host
    return b;
}

// The 27-byte header of an archive of `kind` with the fields the chart reads.
QByteArray header(quint8 kind, float maxFlow, int unitCode, Stamp stamp, quint16 period)
{
    // Bytes not set below stay zero. The unit code takes the top two bits of the flags byte, so it
    // must lie in 0..3: code 1 gives 0x40 and code 3 gives 0xC0.
    QByteArray h(27, '\0');
    const QByteArray flow = floatBytes(maxFlow);
    const quint8 flags = quint8(unitCode << 6);
    // Kind 3 has its own layout: all four bytes of the maximum flow, which moves the flags to byte
    // 12 and the period to bytes 13 and 14, and the time stamp scattered over bytes 15 to 19
    // instead of lying in one run.
    if (kind == 3) {
        for (int i = 0; i < 4; ++i)
            h[8 + i] = flow[i];
        h[12] = char(flags);
        h[13] = char(period & 0xFF);
        h[14] = char(period >> 8);
        h[4] = char(200); // duration 200 minutes: the period is kept as read
        h[19] = char(stamp[0]);
        h[18] = char(stamp[1]);
        h[15] = char(stamp[2]);
        h[16] = char(stamp[3]);
        h[17] = char(0x26);
        return h;
    }
    // Kinds 1 and 2 keep the upper three bytes of the float, so the flags come one byte earlier
    // than in kind 3. Values such as 12.5, whose lowest byte is zero, lose nothing by this.
    for (int i = 0; i < 3; ++i)
        h[8 + i] = flow[i + 1];
    h[11] = char(flags);
    if (kind == 1) {
        // Kind 1 holds the period as decimal text padded with spaces: 60 becomes "60  ". There is
        // room for four digits, so a period passed for this kind must not exceed 9999; of a longer
        // number just the first four digits would be written.
        const QByteArray digits = QByteArray::number(period).leftJustified(4, ' ');
        for (int i = 0; i < 4; ++i)
            h[12 + i] = digits[i];
        for (int i = 0; i < 4; ++i)
            h[16 + i] = char(stamp[i]);
    } else {
        // Kind 2 holds the period as a binary number, low byte first: 3600 is 0x0E10 and is
        // written as 10 0E. Its stamp starts two bytes earlier than in kind 1, since the period
        // takes two bytes instead of four.
        h[12] = char(period & 0xFF);
        h[13] = char(period >> 8);
        for (int i = 0; i < 4; ++i)
            h[14 + i] = char(stamp[i]);
    }
    return h;
}

// A record of the given width holding `v` (a 3-byte record keeps the upper three float bytes).
QByteArray record(float v, int width)
{
    // Dropping the first byte removes the lowest mantissa bits, so 1.0 becomes 00 80 3F. Tests
    // that compare plotted values exactly use numbers that survive this, such as small integers.
    const QByteArray b = floatBytes(v);
    return width == 4 ? b : b.mid(1);
}

// Chart times are wall-clock times without a time zone, as the table's.
QDateTime at(int year, int month, int day, int h, int m, int s = 0)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::UTC);
}

// The labels of a flow scale symmetric around zero: the six below, zero, the six above.
QStringList symmetric(const QString &zero, const QStringList &above)
{
    QStringList out;
    // Walks the list backwards so that the most negative label comes first: "02", "05" around "00"
    // gives "-05", "-02", "00", "02", "05". Six labels above zero make 13 in all.
    for (auto it = above.crbegin(); it != above.crend(); ++it)
        out << QLatin1Char('-') + *it;
    out << zero << above;
    return out;
}

double ms(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch());
}

} // namespace

// The fixture holds what the form needs to live. Members are destroyed in reverse order, so the
// form goes before the prompts and the application state it was built from; keep m_form declared
// last.
class TestGraphForm : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Outlives the AppState built from it, being declared before it. init() puts the new work
    // directory here before it creates that state.
    LinkState m_link;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TGraphForm> m_form;

    // The file is closed when f leaves scope, so the bytes are on disk before the caller goes on
    // to show the form.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_app->workPath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Puts an archive in smalltmp.dat and shows the chart for it, as the viewer loop does.
    void showArchive(quint8 kind, const QByteArray &archive)
    {
        // The file, the kind and NextView have to be in place before show(), because the form
        // reads the archive while it is being shown. By the time show() returns, NextView has been
        // set to ViewClose.
        writeFile(QStringLiteral("smalltmp.dat"), archive);
        m_app->ArchiveKind = kind;
        m_app->NextView = ViewChart;
        m_form->show();
    }

    QList<QPointF> plotted() const { return m_form->plottedPoints(); }

private slots:
    void initTestCase()
    {
        // The Russian locale gives the decimal comma that the expected labels contain, such as
        // "0,010".
        QLocale::setDefault(QLocale(QLocale::Russian));
        // Registrations across the daylight-saving changes of a zone that has them.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read the changed TZ variable; setting the environment alone need not
        // affect a process that has already loaded its zone.
        tzset();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_link.WorkDir = m_dir->path();
        m_app = std::make_unique<AppState>(m_link);
        // Headers of kinds 1 and 2 carry no year, so the year has to come from the clock. Fixing
        // it in 2026 keeps the expected dates right whenever the tests run. It is set before the
        // form is created.
        m_app->clock = std::make_shared<FixedClock>(at(2026, 6, 15, 12, 0));
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_form = std::make_unique<TGraphForm>(*m_app, *m_prompts);
    }

    void cleanup()
    {
        // Destroying the form comes before the cursor check on purpose: several tests end with the
        // plot still pending and the wait cursor set, and the form's destruction has to give the
        // cursor back. It also means init() never replaces the prompts or state under a live form.
        m_form.reset();
        QCOMPARE(QApplication::overrideCursor(), nullptr); // the busy cursor never leaks
    }

    void flowAxisFollowsMaxFlow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<float>("maxFlow");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("labels");
        // With a step of 2.5 and whole-number labels, halves go to the even neighbour: 2.5 reads
        // "02", 7.5 reads "08" and 12.5 reads "12".
        QTest::newRow("12.5, whole numbers")
            << 2 << 12.5f << 15.0 << 2.5 << "####00"
            << symmetric("00", {"02", "05", "08", "10", "12", "15"});
        // Limits that a float cannot hold exactly use kind 3 with its four-byte field. 0.05f ends
        // in the byte 0xCD, and losing that would be an error of about 1.5e-5, more than the
        // tolerance of 1e-6 used below.
        QTest::newRow("0.05") << 3 << 0.05f << 0.06 << 0.01 << "0.000"
                              << symmetric("0,000",
                                           {"0,010", "0,020", "0,030", "0,040", "0,050", "0,060"});
        QTest::newRow("0.005") << 3 << 0.005f << 0.006 << 0.001 << "0.0000"
                               << symmetric("0,0000", {"0,0010", "0,0020", "0,0030", "0,0040",
                                                       "0,0050", "0,0060"});
        QTest::newRow("0.5") << 1 << 0.5f << 0.6 << 0.1 << "0.00"
                             << symmetric("0,00", {"0,10", "0,20", "0,30", "0,40", "0,50", "0,60"});
        QTest::newRow("1.0") << 2 << 1.0f << 1.2 << 0.2 << "0.0"
                             << symmetric("0,0", {"0,2", "0,4", "0,6", "0,8", "1,0", "1,2"});
        // The ticks are multiples of 0.74 rounded to one decimal: 0.74, 1.48, 2.22, 2.96, 3.7 and
        // 4.44 read 0,7 to 4,4. The labels are therefore not evenly spaced as printed, though the
        // ticks are.
        QTest::newRow("3.7") << 3 << 3.7f << 4.44 << 0.74 << "0.0"
                             << symmetric("0,0", {"0,7", "1,5", "2,2", "3,0", "3,7", "4,4"});
        // At exactly 10 the labels are already whole numbers, while 3.7 still gets one decimal.
        QTest::newRow("exactly 10") << 3 << 10.0f << 12.0 << 2.0 << "####00"
                                    << symmetric("00", {"02", "04", "06", "08", "10", "12"});
    }
    // The scale runs over ±1.2 × MaxFlow in steps of MaxFlow / 5; every label, both ends
    // included, is its index times the step, so zero never reads "-0".
    void flowAxisFollowsMaxFlow()
    {
        QFETCH(int, kind);
        QFETCH(float, maxFlow);
        QFETCH(double, top);
        QFETCH(double, step);
        QFETCH(QString, format);
        QFETCH(QStringList, labels);
        showArchive(kind, header(kind, maxFlow, 0, {0x30, 0x14, 0x05, 0x03}, 60) +
                              record(1.0f, kind == 3 ? 4 : 3));
        QVERIFY(m_prompts->shown.isEmpty());
        const QValueAxis *y = m_form->flowAxis();
        // The tolerance is relative to the expected value, since maxFlow arrives as a float and
        // 0.05f differs slightly from 0.05. Adding top to the minimum checks that the scale is
        // symmetric.
        QVERIFY(qAbs(y->max() - top) < top * 1e-6);
        QVERIFY(qAbs(y->min() + top) < top * 1e-6);
        QVERIFY(qAbs(m_form->flowStep() - step) < step * 1e-6);
        QVERIFY(qAbs(m_form->savedIncrement() - step) < step * 1e-6);
        QCOMPARE(chartscale::flowLabelFormat(maxFlow), format);
        QCOMPARE(m_form->flowLabels(), labels);
    }

    // A low chart labels fewer steps rather than cutting every label to "...": zero and both
    // ends of the scale keep theirs.
    void lowChartLabelsFewerSteps()
    {
        showArchive(2, header(2, 12.5f, 0, {0x30, 0x14, 0x05, 0x03}, 60) + record(1.0f, 3));
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Restored only once the platform has reported the maximizing of the show.
        QTRY_COMPARE(m_form->windowState(), Qt::WindowMaximized);
        m_form->showNormal();
        m_form->resize(640, 260);
        // The plot area follows the resize through later events, so the height is polled. The
        // labels are read only after the area has become low enough for some to be dropped.
        QTRY_VERIFY(m_form->chart()->plotArea().height() < 200);
        const QStringList labels = m_form->flowLabels();
        // Fewer than the full 13, but at least the three that must survive: "-15", "00" and "15".
        QVERIFY2(labels.size() < 13 && labels.size() >= 3, qPrintable(labels.join(' ')));
        QCOMPARE(labels.first(), QStringLiteral("-15"));
        QCOMPARE(labels.last(), QStringLiteral("15"));
        QVERIFY(labels.contains(QStringLiteral("00")));
        m_form->resize(1000, 800);
        QTRY_COMPARE(m_form->flowLabels().size(), 13);
    }

    // Under the C locale the chart writes the separator the header texts write.
    void cLocaleSeparatorAsTheHeaderTexts()
    {
        QByteArray h = header(2, 1.0f, 0, {0x30, 0x14, 0x05, 0x03}, 60);
        // Replaces the whole flags byte. The unit code stays 0, because 0x10 leaves the top two
        // bits clear.
        h[11] = char(0x10); // one decimal
        QLocale::setDefault(QLocale::c());
        showArchive(2, h + record(1.0f, 3));
        HeaderTexts texts;
        DecodeArchiveHeader(headerAt(h), 2, texts, operatorDecimalSeparator());
        // The default locale is process-wide, and a failing QVERIFY returns from the function at
        // once. Restoring it before the checks keeps a failure here from changing the labels in
        // later tests.
        QLocale::setDefault(QLocale(QLocale::Russian));
        QVERIFY2(texts.MaxFlowText.startsWith(QStringLiteral("1,0")),
                 qPrintable(texts.MaxFlowText));
        QVERIFY(m_form->flowLabels().contains(QStringLiteral("0,2")));
    }

    void titleByKindAndUnit_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("unitCode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<ushort>("lastLetter");
        // Latin "c" and Cyrillic "с" look the same on screen but differ in code, and which one a
        // title ends in depends on the kind: litres per second end in the Cyrillic letter for kind
        // 2 and the Latin one for kind 3. Comparing the code point also catches a wrong letter
        // typed into the expected title.
        const ushort latinC = 0x63, cyrillicEs = 0x441;
        QTest::newRow("kind 1 code 0") << 1 << 0 << "Расход, м3/ч" << ushort(0x447);
        QTest::newRow("kind 1 code 1") << 1 << 1 << "Расход, м3/c" << latinC;
        // For kind 2 both unit codes 2 and 3 give litres per second, whereas for kind 3 code 3
        // means cubic metres per day.
        QTest::newRow("kind 2 code 2") << 2 << 2 << "Расход, л/с" << cyrillicEs;
        QTest::newRow("kind 2 code 3") << 2 << 3 << "Расход, л/с" << cyrillicEs;
        QTest::newRow("kind 3 code 1") << 3 << 1 << "Расход, м3/c" << latinC;
        QTest::newRow("kind 3 code 2") << 3 << 2 << "Расход, л/c" << latinC;
        QTest::newRow("kind 3 code 3") << 3 << 3 << "Расход, м3/сут" << ushort(0x442);
    }
    void titleByKindAndUnit()
    {
        QFETCH(int, kind);
        QFETCH(int, unitCode);
        QFETCH(QString, title);
        QFETCH(ushort, lastLetter);
        // The archive is a bare header without records; the title must be there as soon as the
        // form is shown, with no plotting step.
        showArchive(kind, header(kind, 12.5f, unitCode, {0x30, 0x14, 0x05, 0x03}, 60));
        QCOMPARE(m_form->chart()->title(), title);
        QCOMPARE(m_form->chart()->title().back().unicode(), lastLetter);
    }

    void overRangeMarksAtEdges_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("y");
        // A mark is drawn at 1.19 times the maximum flow, 14.875 here, just inside the scale's end
        // at 15, so it can be seen at the edge.
        const double edge = 1.19 * 12.5;
        QTest::newRow("+infinity, 4 bytes") << 3 << QByteArray::fromHex("0000807F") << edge;
        QTest::newRow("+infinity, 3 bytes") << 2 << QByteArray::fromHex("00807F") << edge;
        // All bytes 0xFF is a NaN as a float, yet it has to show as a mark at the lower edge
        // rather than be dropped or drawn as a number.
        QTest::newRow("all 0xFF, 4 bytes") << 3 << QByteArray::fromHex("FFFFFFFF") << -edge;
        QTest::newRow("all 0xFF, 3 bytes") << 1 << QByteArray::fromHex("FFFFFF") << -edge;
        QTest::newRow("strict above mark") << 2 << QByteArray::fromHex("FFFF7F") << edge;
        QTest::newRow("plain 1.0") << 2 << QByteArray::fromHex("00803F") << 1.0;
        QTest::newRow("plain -2.5, 4 bytes") << 3 << QByteArray::fromHex("000020C0") << -2.5;
    }
    void overRangeMarksAtEdges()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(double, y);
        const int width = kind == 3 ? 4 : 3;
        // The records around the tested one prove that the width is right: read with a wrong
        // width, the 3.0 or the -3.0 would not come out and the count would not be 3.
        showArchive(kind, header(kind, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60) +
                              record(3.0f, width) + bytes + record(-3.0f, width));
        m_form->TimerTimer();
        const QList<QPointF> points = plotted();
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[0].y(), 3.0);
        QVERIFY2(qAbs(points[1].y() - y) < 1e-4, qPrintable(QString::number(points[1].y())));
        QCOMPARE(points[2].y(), -3.0);
    }

    void timeAxisSpansRegistration_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("records");
        QTest::addColumn<Stamp>("stamp");
        QTest::addColumn<int>("period");
        QTest::addColumn<QDateTime>("t0");
        QTest::addColumn<QDateTime>("t1");
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QDateTime>("axisEnd");
        // T1 is the start plus records times period: 1440 * 60 s is a full day, so the axis ends
        // at the next midnight while the last record is at 23:59.
        QTest::newRow("kind 2, one day of minutes")
            << 2 << 1440 << Stamp{0x00, 0x00, 0x05, 0x03} << 60 << at(2026, 3, 5, 0, 0)
            << at(2026, 3, 6, 0, 0) << at(2026, 3, 5, 0, 0) << at(2026, 3, 5, 23, 59)
            << at(2026, 3, 6, 0, 0);
        // For kind 3, record i lies at T0 + (i + 1) * period. Three periods of 600 s from 14:30
        // put the points at 14:40, 14:50 and 15:00, so the last one falls on T1 itself.
        QTest::newRow("kind 3 starts one period in")
            << 3 << 3 << Stamp{0x30, 0x14, 0x05, 0x03} << 600 << at(2026, 3, 5, 14, 30)
            << at(2026, 3, 5, 15, 0) << at(2026, 3, 5, 14, 40) << at(2026, 3, 5, 15, 0)
            << at(2026, 3, 5, 15, 0);
        // Five hourly records from 23:00 cross the year's end: the last is at 03:00 on 1 January
        // 2027 and T1 is an hour later.
        QTest::newRow("kind 1 past new year")
            << 1 << 5 << Stamp{0x00, 0x23, 0x31, 0x12} << 3600 << at(2026, 12, 31, 23, 0)
            << at(2027, 1, 1, 4, 0) << at(2026, 12, 31, 23, 0) << at(2027, 1, 1, 3, 0)
            << at(2027, 1, 1, 4, 0);
        // T0 = T1: the axis shows a minute from the start, or one period where it is longer.
        QTest::newRow("no records")
            << 2 << 0 << Stamp{0x30, 0x14, 0x05, 0x03} << 60 << at(2026, 3, 5, 14, 30)
            << at(2026, 3, 5, 14, 30) << QDateTime() << QDateTime() << at(2026, 3, 5, 14, 31);
        QTest::newRow("no records, period of an hour")
            << 3 << 0 << Stamp{0x30, 0x14, 0x05, 0x03} << 3600 << at(2026, 3, 5, 14, 30)
            << at(2026, 3, 5, 14, 30) << QDateTime() << QDateTime() << at(2026, 3, 5, 15, 30);
        QTest::newRow("period 0, all at the start")
            << 2 << 3 << Stamp{0x30, 0x14, 0x05, 0x03} << 0 << at(2026, 3, 5, 14, 30)
            << at(2026, 3, 5, 14, 30) << at(2026, 3, 5, 14, 30) << at(2026, 3, 5, 14, 30)
            << at(2026, 3, 5, 14, 31);
    }
    void timeAxisSpansRegistration()
    {
        QFETCH(int, kind);
        QFETCH(int, records);
        QFETCH(Stamp, stamp);
        QFETCH(int, period);
        QFETCH(QDateTime, t0);
        QFETCH(QDateTime, t1);
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(QDateTime, axisEnd);
        const int width = kind == 3 ? 4 : 3;
        QByteArray archive = header(kind, 12.5f, 0, stamp, quint16(period));
        for (int i = 0; i < records; ++i)
            archive += record(float(i % 7), width);
        // The tail is one byte short of a record: two bytes, or three for kind 3. The number of
        // records has to be rounded down, or an extra point would appear and T1 would move one
        // period on.
        archive += QByteArray(width - 1, '\x11'); // a partial record is not a record
        showArchive(kind, archive);

        // Shown: scales set, series hidden and empty, plotting deferred.
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(m_form->t0(), t0);
        QCOMPARE(m_form->t1(), t1);
        QCOMPARE(m_form->timeMin(), t0);
        QCOMPARE(m_form->timeMax(), axisEnd);
        // Readable labels on the whole span, T0 = T1 included.
        const QStringList labels = m_form->timeLabels();
        QVERIFY2(labels.size() >= 2, qPrintable(labels.join(QLatin1Char(' '))));
        for (const QString &label : labels)
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                         .match(label)
                         .hasMatch(),
                     qPrintable(label));
        QVERIFY(!m_form->series()->isVisible());
        QVERIFY(plotted().isEmpty());
        QVERIFY(m_form->plotPending());
        QCOMPARE(m_form->panelMsg()->text(),
                 QStringLiteral("Выполняется подготовка данных, ждите..."));
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The show has replaced ViewChart by ViewClose, so closing the window without pressing a
        // button ends the viewing.
        QCOMPARE(m_app->NextView, quint8(ViewClose));

        // Runs the deferred step directly. It must fill and reveal the series, end the pending
        // state, give back the cursor and replace the waiting message.
        m_form->TimerTimer();
        QVERIFY(!m_form->plotPending());
        QVERIFY(m_form->series()->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(m_form->panelMsg()->text(), QDir::toNativeSeparators(m_app->workDir()));
        const QList<QPointF> points = plotted();
        QCOMPARE(points.size(), records);
        // first(), last() and points[1] below need points. The rows that get past this return have
        // at least three.
        if (records == 0)
            return;
        QCOMPARE(points.first().x(), ms(first));
        QCOMPARE(points.last().x(), ms(last));
        // Times must strictly increase, except with a period of 0, where every record shares the
        // start time.
        for (int i = 1; i < points.size(); ++i)
            QVERIFY(points[i].x() > points[i - 1].x() || period == 0);
        QCOMPARE(points[1].y(), 1.0);
    }

    void daylightSavingChange_data()
    {
        QTest::addColumn<Stamp>("stamp");
        QTest::addColumn<QStringList>("labels");
        // 29 March 2026, 02:00 does not exist in Berlin; 25 October 2026, 02:00-03:00 twice.
        QTest::newRow("last Sunday of March")
            << Stamp{0x00, 0x01, 0x29, 0x03}
            << QStringList{"01:00:00", "01:30:00", "02:00:00", "02:30:00",
                           "03:00:00", "03:30:00", "04:00:00"};
        QTest::newRow("last Sunday of October")
            << Stamp{0x00, 0x01, 0x25, 0x10}
            << QStringList{"01:00:00", "01:30:00", "02:00:00", "02:30:00",
                           "03:00:00", "03:30:00", "04:00:00"};
    }
    // A registration across a daylight-saving change is drawn at the times the table shows:
    // evenly spaced, with no hour left out or drawn twice.
    void daylightSavingChange()
    {
        QFETCH(Stamp, stamp);
        QFETCH(QStringList, labels);
        // The zone has taken: summer time in July is two hours ahead of UTC. Windows takes its
        // zone from the system, not from TZ (as under Wine): there the test cannot choose one.
#ifdef Q_OS_WIN
        if (QDateTime(QDate(2026, 7, 1), QTime(12, 0)).offsetFromUtc() != 7200)
            QSKIP("the time zone comes from the system settings here, not from TZ");
#endif
        // Without this check the test could pass for the wrong reason: in a zone without a change
        // there would be nothing to get wrong.
        QCOMPARE(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200);
        QByteArray archive = header(2, 12.5f, 0, stamp, 600);
        for (int i = 0; i < 18; ++i) // three hours of ten-minute records
            archive += record(float(i), 3);
        showArchive(2, archive);
        m_form->TimerTimer();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

        const QList<QPointF> points = plotted();
        QCOMPARE(points.size(), 18);
        for (int i = 0; i < points.size(); ++i) {
            // The expected time comes from the function that formats record times as the table
            // shows them, so chart and table are held to the same result record by record.
            const QString table = FormatRecordTime(stamp, 600, quint32(i), 2026);
            const QDateTime drawn = QDateTime::fromMSecsSinceEpoch(qint64(points[i].x()), Qt::UTC);
            QCOMPARE(drawn.toString(QStringLiteral("dd.MM hh:mm:ss")), table);
        }
        // Eighteen records of 600 s span three hours; a step of 1800 s gives six intervals and
        // therefore seven labels.
        QCOMPARE(m_form->timeStepSeconds(), 1800);
        QCOMPARE(m_form->timeLabels(), labels);
    }

    // Shown and zoomed, the time labels fall on the step and every step of the span has one.
    void timeLabelsOnRoundSteps_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("period");
        QTest::newRow("2 minutes") << 120 << 1;
        QTest::newRow("1 day") << 1440 << 60;
        QTest::newRow("45 days") << 1080 << 3600;
    }
    void timeLabelsOnRoundSteps()
    {
        QFETCH(int, records);
        QFETCH(int, period);
        // Starting at 10:31 keeps the first tick from falling on the left edge by chance for
        // larger steps, so the rounding up to the next multiple is exercised.
        QByteArray archive = header(2, 12.5f, 0, {0x31, 0x10, 0x05, 0x03}, quint16(period));
        for (int i = 0; i < records; ++i)
            archive += record(float(i % 7), 3);
        showArchive(2, archive);
        m_form->TimerTimer();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

        const auto check = [this] {
            const qint64 step = m_form->timeStepSeconds();
            const double span = m_form->timeMin().secsTo(m_form->timeMax());
            // The form may choose a coarser step than the one computed for ten labels, for example
            // where the labels need more room, but not a finer one.
            QVERIFY(step >= chartscale::timeStep(span, 10)); // ten labels at the most
            const QStringList labels = m_form->timeLabels();
            QVERIFY(labels.size() >= 2 && labels.size() <= 11);
            // Each tick is a whole multiple of the step from the midnight of the start day.
            const QDateTime midnight(m_form->t0().date(), QTime(0, 0), Qt::UTC);
            // Rounds the start up to the next multiple of the step since midnight. With 10:31 and
            // a step of one hour, (37860 + 3599) / 3600 is 11 in integer division, so the first
            // tick is 11:00.
            QDateTime tick =
                midnight.addSecs(((midnight.secsTo(m_form->timeMin()) + step - 1) / step) * step);
            const QString format = chartscale::timeLabelFormat(double(span));
            for (const QString &label : labels) {
                QCOMPARE(label, tick.toString(format));
                tick = tick.addSecs(step);
            }
            // After the last label the next tick must lie beyond the end of the axis; otherwise a
            // step of the visible span would be missing its label.
            QVERIFY(tick > m_form->timeMax());
        };
        check();
        // Zoomed to an odd span that starts at an odd time.
        const qint64 total = m_form->t0().secsTo(m_form->t1());
        // For the two-minute row this is 120 / 7 + 13 = 30 s to 120 / 3 = 40 s after the start, a
        // span of ten seconds.
        m_form->setTimeRange(m_form->t0().addSecs(total / 7 + 13), m_form->t0().addSecs(total / 3));
        check();
    }

    // A registration of weeks: the labels say which day at the show, after a zoom and a pan,
    // and in the printed chart; zoomed to less than a day they are times of day again.
    void longRegistrationLabelsCarryTheDate()
    {
        QByteArray archive = header(2, 12.5f, 0, {0x30, 0x14, 0x05, 0x03}, 3600);
        for (int i = 0; i < 64 * 24; ++i) // 64 days of hourly records
            archive += record(float(i % 11), 3);
        showArchive(2, archive);
        m_form->TimerTimer();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const QRegularExpression dated(QStringLiteral("^\\d\\d\\.\\d\\d \\d\\d:\\d\\d$"));
        const QRegularExpression timeOfDay(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        // Requires at least two labels, all of the given form and all different. The distinctness
        // matters for a long span, where bare times of day would repeat from one day to the next.
        const auto labelsMatch = [this](const QRegularExpression &re) {
            const QStringList labels = m_form->timeLabels();
            if (labels.size() < 2 ||
                QSet<QString>(labels.cbegin(), labels.cend()).size() != labels.size())
                return false;
            for (const QString &label : labels)
                if (!re.match(label).hasMatch())
                    return false;
            return true;
        };
        QVERIFY2(labelsMatch(dated), qPrintable(m_form->timeLabels().join(' ')));

        const QDateTime t0 = m_form->t0();
        // The two zooms, 25 and 23 hours, lie on either side of a day, where the label form
        // changes. A span of exactly one day still has times of day, as timeAxisSpansRegistration
        // expects.
        m_form->setTimeRange(t0.addDays(20), t0.addDays(20).addSecs(25 * 3600));
        QVERIFY2(labelsMatch(dated), qPrintable(m_form->timeLabels().join(' ')));
        m_form->setTimeRange(t0.addDays(20), t0.addDays(20).addSecs(23 * 3600));
        QVERIFY2(labelsMatch(timeOfDay), qPrintable(m_form->timeLabels().join(' ')));
        // Back to the full 64 days, so the labels must switch from times of day to dates again.
        m_form->btnUndoZoomClick();
        QVERIFY2(labelsMatch(dated), qPrintable(m_form->timeLabels().join(' ')));

        // The printed page carries dated labels too (read back from the PDF's text).
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // The checks on the window have already run by now; only the part that needs the external
        // tool is skipped.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = m_dir->filePath(QStringLiteral("long.pdf"));
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(m_form->writeChartPdf(out));
        // Closing writes out what is still buffered, so pdftotext, a separate process, reads a
        // complete file. The "-" argument makes it write the text to standard output.
        out.close();
        QProcess text;
        text.start(pdftotext, {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        const QRegularExpression anyDated(QStringLiteral("\\b\\d\\d\\.\\d\\d \\d\\d:\\d\\d\\b"));
        int datedLabels = 0;
        for (auto it = anyDated.globalMatch(printed); it.hasNext(); it.next())
            ++datedLabels;
        // Two dated labels prove that the axis was printed with them, and the next check that no
        // label on the page kept the form with seconds.
        QVERIFY2(datedLabels >= 2, qPrintable(printed));
        QVERIFY2(!printed.contains(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"))),
                 qPrintable(printed));
    }

    void failedShowLeavesUsableWindow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("error");
        QTest::newRow("day 0") << 2
                               << header(2, 12.5f, 0, {0x30, 0x14, 0x00, 0x03}, 60) +
                                      record(1.0f, 3)
                               << "'00.03 14:30:00' is not a valid date and time";
        QTest::newRow("29 February, not a leap year")
            << 3 << header(3, 12.5f, 0, {0x00, 0x00, 0x29, 0x02}, 60) + record(1.0f, 4)
            << "'29.02 00:00:00' is not a valid date and time";
        // Ten bytes cannot hold the 27-byte header. The expected text is empty, which the test
        // takes to mean that an error must be shown but its wording is not compared.
        QTest::newRow("shorter than the header") << 2 << QByteArray(10, '\0') << QString();
    }
    void failedShowLeavesUsableWindow()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, archive);
        QFETCH(QString, error);
        // A chart left from an earlier archive must not survive the failed show.
        showArchive(2, header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60) + record(2.0f, 3));
        m_form->TimerTimer();
        QCOMPARE(plotted().size(), 1);
        // Leaves the first chart through a button, so the form is hidden and the next show() is a
        // real new show.
        m_form->btnHeadingClick();

        showArchive(quint8(kind), archive);
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].kind, QStringLiteral("error"));
        if (!error.isEmpty())
            QCOMPARE(m_prompts->shown[0].text, error);
        // Both the full list of points and the drawn series must be empty, and no plot may be
        // waiting: a timer left running would later plot an archive that was refused.
        QVERIFY(plotted().isEmpty());
        QCOMPARE(m_form->series()->count(), 0);
        QVERIFY(!m_form->plotPending());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The close box ends the viewing instead of showing the failure again.
        QCOMPARE(m_app->NextView, quint8(ViewClose));
        // The buttons still lead out.
        m_form->btnTextClick();
        QCOMPARE(m_app->NextView, quint8(ViewTable));
        QVERIFY(!m_form->isVisible());
    }

    void unusableMaxFlowFitsAxisToData_data()
    {
        QTest::addColumn<float>("maxFlow");
        QTest::newRow("zero") << 0.0f;
        QTest::newRow("negative") << -5.0f;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity();
    }
    void unusableMaxFlowFitsAxisToData()
    {
        QFETCH(float, maxFlow);
        // The data are 2, -3 and a +infinity mark. The scale has to come from the finite values,
        // largest magnitude 3; if the infinity took part, the top would not stay below 6.
        showArchive(3, header(3, maxFlow, 0, {0x00, 0x10, 0x05, 0x03}, 60) + record(2.0f, 4) +
                           record(-3.0f, 4) + QByteArray::fromHex("0000807F"));
        QVERIFY(m_prompts->shown.isEmpty());
        m_form->TimerTimer();
        QVERIFY(m_prompts->shown.isEmpty());
        const QValueAxis *y = m_form->flowAxis();
        QVERIFY(std::isfinite(y->max()));
        QCOMPARE(y->min(), -y->max());
        QVERIFY(y->max() > 3.0 && y->max() < 6.0);
        QVERIFY(m_form->flowStep() > 0.0);
        QVERIFY(m_form->flowLabels().size() >= 5);
        const QList<QPointF> points = plotted();
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[1].y(), -3.0);
        // The mark sits above the real data but below the top of the scale, so it can be told from
        // both a value and the border.
        QVERIFY(points[2].y() > 3.0 && points[2].y() < y->max()); // over-range inside the top
    }

    void denseDataDrawnByItsExtremes()
    {
        QByteArray archive = header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60);
        const int records = 20000;
        // Everything but two records cycles through 0, 1 and 2. The lone 9 at index 7000 and -9 at
        // 13000 would vanish if the series were thinned by simply taking every n-th record.
        for (int i = 0; i < records; ++i)
            archive += record(i == 7000 ? 9.0f : i == 13000 ? -9.0f : float(i % 3), 3);
        showArchive(2, archive);
        m_form->TimerTimer();
        const QList<QPointF> all = plotted();
        QCOMPARE(all.size(), records);

        QList<QPointF> drawn = m_form->series()->points();
        // The series holds far fewer points than the archive, under 5000 of 20000, but
        // plottedPoints() still returns the full set.
        QVERIFY(drawn.size() < records / 4);
        QCOMPARE(drawn.first(), all.first());
        QCOMPARE(drawn.last(), all.last());
        QVERIFY(drawn.contains(all[7000]));
        QVERIFY(drawn.contains(all[13000]));
        for (int i = 1; i < drawn.size(); ++i)
            QVERIFY(drawn[i].x() >= drawn[i - 1].x());

        // Zoomed in, every point of the span is drawn, with one neighbour on each side.
        m_form->setTimeRange(m_form->recordTime(6990), m_form->recordTime(7010));
        drawn = m_form->series()->points();
        // Records 6990 to 7010 are 21 points; one neighbour on each side makes 23, starting at
        // index 6989. The neighbours let the line run on to the borders of the plot instead of
        // stopping short of them.
        QCOMPARE(drawn, all.mid(6989, 23));
        m_form->btnUndoZoomClick();
        QVERIFY(m_form->series()->count() < records / 4);
    }

    void zoomThenUndo_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("undo button") << true;
        QTest::newRow("right click") << false;
    }
    void zoomThenUndo()
    {
        QFETCH(bool, byButton);
        QByteArray archive = header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60);
        // 120 records, one a minute, give a two-hour axis that starts at T0, the limits the undo
        // has to restore.
        for (int i = 0; i < 120; ++i)
            archive += record(float(i % 10), 3);
        showArchive(2, archive);
        m_form->TimerTimer();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(!m_form->undoZoomButton()->isVisible());
        const QStringList shownFlow = m_form->flowLabels();
        const QStringList shownTime = m_form->timeLabels();
        const qint64 shownStep = m_form->timeStepSeconds();

        QChartView *view = m_form->chartView();
        // The plot area is in scene coordinates while mouse events are sent in those of the view's
        // viewport, hence the mapping.
        const QRect plot = view->mapFromScene(m_form->chart()->plotArea()).boundingRect();
        const QPoint from = plot.topLeft() + QPoint(plot.width() / 4, plot.height() / 4);
        const QPoint to = plot.topLeft() + QPoint(plot.width() / 2, plot.height() / 2);
        // The drag covers a quarter of the plot in each direction. Of the flow scale's 30 units
        // about 7.5 remain, well below the 20 tested, and the left edge moves past T0.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);

        const QValueAxis *y = m_form->flowAxis();
        QVERIFY(y->max() - y->min() < 20.0);
        QVERIFY(m_form->timeMin() > m_form->t0());
        QVERIFY(m_form->undoZoomButton()->isVisible());
        // Labels follow the zoomed scale, on round steps of both axes.
        QVERIFY(m_form->flowStep() < 2.5);
        QVERIFY(m_form->flowLabels().size() >= 3);
        const qint64 step = m_form->timeStepSeconds();
        QVERIFY(step > 0 && step < shownStep);
        // A label is on a round step when its time of day in milliseconds divides evenly by the
        // step.
        for (const QString &label : m_form->timeLabels())
            QCOMPARE(QTime::fromString(label, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay() %
                         (1000 * step),
                     0);

        if (byButton) {
            m_form->undoZoomButton()->click();
        } else {
            // Press and release at one point: without movement the right button undoes the zoom,
            // with movement it pans, as rightDragPansTimeOnly shows.
            QTest::mousePress(view->viewport(), Qt::RightButton, {}, to);
            QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, to);
        }
        QCOMPARE(y->min(), -15.0);
        QCOMPARE(y->max(), 15.0);
        QCOMPARE(m_form->flowStep(), 2.5);
        QCOMPARE(m_form->flowLabels(), shownFlow);
        QCOMPARE(m_form->timeMin(), m_form->t0());
        QCOMPARE(m_form->timeMax(), m_form->t1());
        QCOMPARE(m_form->timeLabels(), shownTime);
        // The two ways differ in one respect: the undo button hides itself, while a right click
        // restores the scales but leaves the button visible.
        QCOMPARE(m_form->undoZoomButton()->isVisible(), !byButton);
    }

    void clickWithoutDragKeepsScale()
    {
        showArchive(2, header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60) + record(1.0f, 3) +
                           record(2.0f, 3));
        m_form->TimerTimer();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QChartView *view = m_form->chartView();
        const QPoint c = view->mapFromScene(m_form->chart()->plotArea().center());
        // Press and release at the same place span an empty rectangle. It must not be taken for a
        // zoom, which would leave an axis without extent.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, c);
        QCOMPARE(m_form->flowAxis()->min(), -15.0);
        QCOMPARE(m_form->flowAxis()->max(), 15.0);
        QCOMPARE(m_form->timeMin(), m_form->t0());
        QCOMPARE(m_form->timeMax(), m_form->t1());
        QVERIFY(!m_form->undoZoomButton()->isVisible());
    }

    void rightDragPansTimeOnly()
    {
        QByteArray archive = header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60);
        for (int i = 0; i < 60; ++i)
            archive += record(1.0f, 3);
        showArchive(2, archive);
        m_form->TimerTimer();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QChartView *view = m_form->chartView();
        const QPoint c = view->mapFromScene(m_form->chart()->plotArea().center());
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, c);
        // The drag goes 60 pixels right and 40 down. Moving the chart to the right brings earlier
        // times into view, so the minimum falls before T0, and the vertical part must have no
        // effect on the flow axis.
        QTest::mouseMove(view->viewport(), c + QPoint(60, 40));
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, c + QPoint(60, 40));
        QVERIFY(m_form->timeMin() < m_form->t0());
        QCOMPARE(m_form->flowAxis()->min(), -15.0);
        QCOMPARE(m_form->flowAxis()->max(), 15.0);
        // The zoom undo also takes back a pan, though nothing was zoomed.
        m_form->btnUndoZoomClick();
        QCOMPARE(m_form->timeMin(), m_form->t0());
    }

    void closingBeforeTimerCancelsPlot()
    {
        showArchive(2, header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60) + record(1.0f, 3));
        QVERIFY(m_form->plotPending());
        m_form->btnHeadingClick();
        QCOMPARE(m_app->NextView, quint8(ViewHeader));
        QVERIFY(!m_form->plotPending());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Lets the event loop run long enough for a timer that was not stopped to fire; points
        // appearing now would mean that the plot was not cancelled.
        QTest::qWait(1200);
        QVERIFY(plotted().isEmpty());
    }

    void formCloseDeletesOnlyOpenedFile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("download");
        QTest::addColumn<int>("nextView");
        QTest::addColumn<bool>("smallKept");
        // smalltmp.dat is removed when the viewing of an opened file ends. It must stay when the
        // user goes on to the heading or the table, which show the same archive, and after a
        // download, which bigtmp.dat in the work directory marks.
        QTest::newRow("close, opened file") << "close" << false << int(ViewClose) << false;
        QTest::newRow("close box, opened file") << "box" << false << int(ViewClose) << false;
        QTest::newRow("close, download") << "close" << true << int(ViewClose) << true;
        QTest::newRow("heading, opened file") << "heading" << false << int(ViewHeader) << true;
        QTest::newRow("table, opened file") << "table" << false << int(ViewTable) << true;
    }
    void formCloseDeletesOnlyOpenedFile()
    {
        QFETCH(QString, button);
        QFETCH(bool, download);
        QFETCH(int, nextView);
        QFETCH(bool, smallKept);
        // Has to be written before the form is shown and closed, since its presence is what tells
        // a download from an opened file.
        if (download)
            writeFile(QStringLiteral("bigtmp.dat"), QByteArray(200, '\xFF'));
        showArchive(2, header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60) + record(1.0f, 3));
        m_form->TimerTimer();
        if (button == "close")
            m_form->btnCloseClick();
        else if (button == "box")
            m_form->close();
        else if (button == "heading")
            m_form->btnHeadingClick();
        else
            m_form->btnTextClick();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(int(m_app->NextView), nextView);
        QCOMPARE(QFile::exists(m_app->smallPath()), smallKept);
        QVERIFY(m_prompts->shown.isEmpty());
    }

    void archiveNoteNamesDownloadedArchive()
    {
        // With bigtmp.dat present the note names the archive by its number, here 7; for an opened
        // file the panel shows the work directory instead.
        writeFile(QStringLiteral("bigtmp.dat"), QByteArray(200, '\xFF'));
        m_app->CurrentArchive = 7;
        showArchive(2, header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60) + record(1.0f, 3));
        // Left to its own timer this time.
        QTRY_COMPARE_WITH_TIMEOUT(m_form->panelMsg()->text(), QStringLiteral("файл №7"), 5000);
        QCOMPARE(plotted().size(), 1);
    }

    void noPrinterSaysSo()
    {
        // The message is given only where no default printer exists. On a machine with one, the
        // click below would go on to print, so the test steps aside.
        if (!QPrinter().printerName().isEmpty())
            QSKIP("this machine has a default printer");
        showArchive(2, header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60) + record(1.0f, 3));
        m_form->btnPrintClick();
        QCOMPARE(m_prompts->shown.size(), 1);
        // The first line states the problem and the second points to the button for saving the
        // chart as the way out.
        const QStringList lines = m_prompts->shown[0].text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Принтер по умолчанию не найден"));
        QVERIFY(lines[1].contains(QStringLiteral("«сохранить график»")));
    }

    void printsOneLandscapePage()
    {
        QByteArray archive = header(3, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60);
        for (int i = 0; i < 500; ++i)
            archive += record(float(std::sin(i / 20.0) * 10), 4);
        showArchive(3, archive);
        m_form->TimerTimer();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const QSizeF shownSize = m_form->chart()->size();

        const QString pdf = m_dir->filePath(QStringLiteral("chart.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Set to portrait so that two things can be told apart: the page must come out landscape,
        // and the caller's setting must be back afterwards. The chart is laid out for the page
        // while printing, so its size on screen must be restored as well.
        printer.setPageOrientation(QPageLayout::Portrait);
        QVERIFY(m_form->printChart(printer));
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
        QCOMPARE(m_form->chart()->size(), shownSize);

        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.size() > 2000);
        // The line end is part of the pattern because "/Type /Page" alone would also match the
        // "/Type /Pages" node of the page tree.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 1);
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                .match(QString::fromLatin1(bytes));
        QVERIFY(box.hasMatch());
        // The MediaBox gives width and height of the page; landscape means that the width is the
        // larger.
        QVERIFY(box.captured(1).toDouble() > box.captured(2).toDouble());
    }

    // "сохранить график": the extension chooses PNG or PDF, the second filter entry the
    // picture at twice the chart's size.
    void savesChart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<int>("scale"); // 0: a PDF

        QTest::newRow("png at the window's size") << "chart.png" << 1 << QByteArray("\x89PNG") << 1;
        QTest::newRow("png twice as large") << "slide.png" << 2 << QByteArray("\x89PNG") << 2;
        QTest::newRow("upper-case extension") << "CHART.PNG" << 1 << QByteArray("\x89PNG") << 1;
        // The first filter entry is a PNG one, yet the name ends in .pdf, and the extension
        // decides.
        QTest::newRow("pdf by extension, whatever the entry")
            << "chart.pdf" << 1 << QByteArray("%PDF") << 0;
    }

    void savesChart()
    {
        QFETCH(QString, name);
        QFETCH(int, filterIndex);
        QFETCH(QByteArray, magic);
        QFETCH(int, scale);

        QByteArray archive = header(3, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60);
        for (int i = 0; i < 300; ++i)
            archive += record(float(std::sin(i / 20.0) * 10), 4);
        m_app->ArchiveName = QStringLiteral("03_05.03_10-00");
        showArchive(3, archive);
        m_form->TimerTimer();
        m_form->resize(900, 600);
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Measured after the resize and once the window is exposed, as the picture is compared
        // with this size: the same for scale 1, doubled in both directions for scale 2.
        const QSize shown = m_form->chartView()->size();
        const QSizeF chartSize = m_form->chart()->size();

        const QString path = m_dir->filePath(name);
        // The answers must be queued before the click, because the save request takes them while
        // the click is being handled.
        m_prompts->savePaths.enqueue(path);
        m_prompts->saveFilterIndexes.enqueue(filterIndex);
        m_form->saveChartButton()->click();

        // The one recorded entry is the save request itself, so no error followed. The suggested
        // name is ArchiveName with ".png" added.
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].kind, QStringLiteral("save"));
        QCOMPARE(m_prompts->shown[0].suggestedName, QStringLiteral("03_05.03_10-00.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith(magic));
        QCOMPARE(m_form->chart()->size(), chartSize); // the window keeps its own layout
        if (scale > 0) {
            const QImage image = QImage::fromData(bytes, "PNG");
            QCOMPARE(image.size(), shown * scale);
            // The plotted line is in the picture, not an empty frame.
            int violet = 0;
            // Looks at every second pixel in both directions and counts those with exactly the
            // line's colour. Blended edge pixels do not match, so the bound of 20 is kept low.
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    violet += image.pixelColor(x, y) == QColor(128, 0, 255);
            QVERIFY(violet > 20);
        } else {
            // One landscape page, drawn as lines rather than as a picture.
            QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 1);
            const QRegularExpressionMatch box =
                QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                    .match(QString::fromLatin1(bytes));
            QVERIFY(box.hasMatch());
            QVERIFY(box.captured(1).toDouble() > box.captured(2).toDouble());
            QVERIFY(!bytes.contains("/Subtype /Image"));
        }
    }

    void saveChartRefusesOtherExtensionsAndKeepsOldFile()
    {
        showArchive(2, header(2, 12.5f, 0, {0x00, 0x10, 0x05, 0x03}, 60) + record(1.0f, 3));
        m_form->TimerTimer();
        const QString path = m_dir->filePath(QStringLiteral("chart.jpg"));
        writeFile(QStringLiteral("chart.jpg"), "old");
        m_prompts->savePaths.enqueue(path);
        m_form->btnSaveChartClick();
        QCOMPARE(m_prompts->shown.last().kind, QStringLiteral("error"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old contents must survive, so the extension has to be refused before the file is
        // opened for writing.
        QCOMPARE(f.readAll(), QByteArray("old"));

        // A file that cannot be written is reported with its reason.
        m_prompts->shown.clear();
        const QString unwritable = m_dir->filePath(QStringLiteral("no/such/folder/chart.pdf"));
        m_prompts->savePaths.enqueue(unwritable);
        m_form->btnSaveChartClick();
        // Two entries are expected: the save request and the error after it. The message must name
        // the file, no folder may be created to make the path work, and the busy cursor must be
        // given back on this way out too.
        QCOMPARE(m_prompts->shown.size(), 2);
        QCOMPARE(m_prompts->shown[1].kind, QStringLiteral("error"));
        QVERIFY(m_prompts->shown[1].text.contains(QStringLiteral("chart.pdf")));
        QVERIFY(!QFile::exists(unwritable));
        QVERIFY(!QApplication::overrideCursor());

        // A cancelled dialog writes nothing and says nothing.
        m_prompts->shown.clear();
        // No path is queued any more, which the scripted prompts answer as a cancelled dialog; the
        // single entry is the request itself.
        m_form->btnSaveChartClick();
        QCOMPARE(m_prompts->shown.size(), 1);
    }
};

QTEST_MAIN(TestGraphForm)
#include "tst_graphform.moc"
