// Excel workbooks of an archive, read back by openpyxl (a reader no one here wrote) in the
// operators' regional settings: typed cells, the header items, the figures' formulas and the
// values they carry, the chart, continuation sheets; `tirel export --xlsx`, the text window's
// button, and saves that keep an earlier file.
#include "archive/clock.h"
#include "archive/csvexport.h"
#include "archive/inputfile.h"
#include "archive/savefile.h"
#include "viewers/textform.h"
#include "xlsx/xlsxexport.h"

#include "fulldisk.h"
#include "scriptedprompts.h"
#include "shellfixtures.h"
#include "testpaths.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>

using namespace tirel;
using namespace shellfixtures;

namespace {

constexpr int kYear = 2026; // not a leap year

const char *const TimeFormat = "'dd.mm.yyyy hh:mm:ss'";

// Everything openpyxl reads from the workbook, one fact a line (tests/xlsxdump.py).
QStringList dump(const QString &workbook)
{
    // Debian's python3 is the one with python3-openpyxl, whatever else PATH finds first.
    const QString debian = QStringLiteral("/usr/bin/python3");
    QProcess python;
    python.start(QFileInfo::exists(debian) ? debian : QStringLiteral("python3"),
                 {tirel::test::testDataPath(QStringLiteral("/../xlsxdump.py")), workbook});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("xlsxdump: %s", python.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList linesOf(const QStringList &lines, const QString &prefix)
{
    QStringList out;
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            out << line;
    return out;
}

XlsxOptions optionsFor(qint64 perSheet = XlsxRecordsPerSheet)
{
    XlsxOptions options;
    options.currentYear = kYear;
    options.decimalSeparator = QLatin1Char(',');
    options.recordsPerSheet = perSheet;
    return options;
}

QStringList headRow(const QString &sheet)
{
    return {sheet + QStringLiteral("!A1 s '№' bold"), sheet + QStringLiteral("!B1 s 'Время' bold"),
            sheet + QStringLiteral("!C1 s 'Расход' bold"),
            sheet + QStringLiteral("!D1 s 'Состояние' bold")};
}

// The cells of one record row as the dump shows them: no Расход cell where Состояние is set.
QStringList recordRow(const QString &sheet, int row, int n, const char *time, const char *flow,
                      const char *format, const char *state = nullptr)
{
    const QString at = sheet + QLatin1Char('!');
    QStringList out{at + QStringLiteral("A%1 n %2.0 'General'").arg(row).arg(n),
                    at + QStringLiteral("B%1 d %2 %3")
                             .arg(row)
                             .arg(QLatin1String(time), QLatin1String(TimeFormat))};
    if (flow)
        out << at + QStringLiteral("C%1 n %2 '%3'")
                        .arg(row)
                        .arg(QLatin1String(flow), QLatin1String(format));
    if (state)
        out << at + QStringLiteral("D%1 s '%2'").arg(row).arg(QLatin1String(state));
    return out;
}

QStringList headerItems(const QStringList &pairs)
{
    QStringList out;
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        const int row = i / 2 + 1;
        out << QStringLiteral("Сведения!A%1 s '%2' bold").arg(row).arg(pairs[i])
            << QStringLiteral("Сведения!B%1 s '%2'").arg(row).arg(pairs[i + 1]);
    }
    return out;
}

QByteArray withPeriod(QByteArray kind2Header, quint16 period)
{
    kind2Header[12] = char(period & 0xFF);
    kind2Header[13] = char(period >> 8);
    return kind2Header;
}

struct TextWindow {
    QTemporaryDir dir;
    LinkState link;
    AppState app{link};
    ScriptedPrompts prompts;
    TTextForm form{app, prompts};

    TextWindow()
    {
        link.WorkDir = dir.path();
        app.clock = std::make_shared<FixedClock>(QDateTime(QDate(kYear, 6, 1), QTime(12, 0)));
    }
    ~TextWindow()
    {
        form.hide();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    void show(const QByteArray &bytes)
    {
        QVERIFY(writeFile(app.smallPath(), bytes));
        app.NextView = ViewHeader;
        form.show();
    }
};

} // namespace

class TestXlsxExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsBack_data();
    void readsBack();
    void everyBitOfTheSingle();
    void commandLine();
    void safeSaves();
    void textWindowButton_data();
    void textWindowButton();
};

void TestXlsxExport::initTestCase()
{
    // The operators' settings, where a library that prints numbers in the C locale writes
    // "1411,503" into the workbook and openpyxl refuses it.
    QVERIFY2(std::setlocale(LC_ALL, "ru_RU.UTF-8"), "the ru_RU.UTF-8 locale is needed");
    QLocale::setDefault(QLocale(QLocale::Russian));
}

void TestXlsxExport::readsBack_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<qint64>("perSheet");
    QTest::addColumn<QStringList>("sheets"); // the dump's sheet lines
    QTest::addColumn<QStringList>("data");   // every cell line of the data sheets
    QTest::addColumn<QStringList>("facts");  // lines that must be in the dump

    const QString d = QStringLiteral("Данные");
    const QStringList plainSheets{QStringLiteral("sheet Данные worksheet"),
                                  QStringLiteral("sheet Сведения worksheet"),
                                  QStringLiteral("sheet График chartsheet")};

    // Kind 1: start 05.03 14:30, 60 s, two decimals, м3/ч; the over-range marks of the text
    // report, not-a-number and infinities, and a torn record that is no record.
    QTest::newRow("kind 1, states")
        << header(1) + record3(12.5f) + QByteArray("\xFF\xFF\x7F", 3) +
               QByteArray("\xFF\xFF\xFF", 3) + record3(std::numeric_limits<float>::quiet_NaN()) +
               record3(std::numeric_limits<float>::infinity()) +
               record3(-std::numeric_limits<float>::infinity()) + record3(-0.5f) +
               QByteArray("\x00\x80", 2)
        << qint64(XlsxRecordsPerSheet) << plainSheets
        << headRow(d) + recordRow(d, 2, 1, "2026-03-05 14:30:00", "12.5", "0.00") +
               recordRow(d, 3, 2, "2026-03-05 14:31:00", nullptr, "", "Q>Qmax") +
               recordRow(d, 4, 3, "2026-03-05 14:32:00", nullptr, "", "Q<-Qmax") +
               recordRow(d, 5, 4, "2026-03-05 14:33:00", nullptr, "", "NaN") +
               recordRow(d, 6, 5, "2026-03-05 14:34:00", nullptr, "", "+Inf") +
               recordRow(d, 7, 6, "2026-03-05 14:35:00", nullptr, "", "-Inf") +
               recordRow(d, 8, 7, "2026-03-05 14:36:00", "-0.5", "0.00")
        << QStringList{QStringLiteral("[Данные] freeze A2 filter A1:D8")} +
               headerItems({"объект:", "...", "Начало регистрации (день/месяц/час:минута):",
                            "03/05/14:30", "Длительность регистрации, ч:м:с :", "00:10:15",
                            "Период регистрации:", "60   c", "Максимальный расход:", "50,00 м3/ч",
                            "Тип жидкости:", "хол. вода   ", "Диаметр трубопровода:", "  100  мм",
                            "Объем:", "0,00 м3"}) +
               QStringList{
                   "Сведения!A10 s 'Число записей' bold",
                   "Сведения!B10 f =COUNT('Данные'!$A$2:$A$8) -> 7.0 '0'",
                   "Сведения!A11 s 'Число значений расхода' bold",
                   "Сведения!B11 f =COUNT('Данные'!$C$2:$C$8) -> 2.0 '0'",
                   "Сведения!A12 s 'Число отметок Q>Qmax и Q<-Qmax' bold",
                   // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one cell on two lines
                   "Сведения!B12 f =COUNTIF('Данные'!$D$2:$D$8,\"Q>Qmax\")+"
                   "COUNTIF('Данные'!$D$2:$D$8,\"Q<-Qmax\") -> 2.0 '0'",
                   "Сведения!A13 s 'Минимальный расход, м3/ч' bold",
                   "Сведения!B13 f =IF($B$11=0,\"\",MIN('Данные'!$C$2:$C$8)) -> -0.5 '0.00'",
                   "Сведения!A14 s 'Максимальный расход, м3/ч' bold",
                   "Сведения!B14 f =IF($B$11=0,\"\",MAX('Данные'!$C$2:$C$8)) -> 12.5 '0.00'",
                   "Сведения!A15 s 'Средний расход, м3/ч' bold",
                   "Сведения!B15 f =IF($B$11=0,\"\",AVERAGE('Данные'!$C$2:$C$8)) -> 6.0 '0.00'",
                   "Сведения!A16 s 'Период записей, с' bold", "Сведения!B16 n 60.0 '0'",
                   "Сведения!A17 s 'Объем за регистрацию, м3' bold",
                   // (12.5 - 0.5) m3/h for 60 s each: 0.2 m3
                   "Сведения!B17 f =SUM('Данные'!$C$2:$C$8)*$B$16/3600 -> 0.2 '0.000'",
                   "[График] chart scatterChart title 'Расход, м3/ч' x 'Время' y 'Расход, м3/ч' "
                   "legend none",
                   "[График] series 'Данные'!$B$2:$B$8 'Данные'!$C$2:$C$8",
                   // The time axis at the foot of the plot, from the first record to the last.
                   "[График] axes x crosses min min 46086.604166667 max 46086.608333333 y "
                   "crosses min",
                   "[График] page landscape 9"};

    // Kind 2, every 12 hours from 31.12 14:30: the times run on into the next year.
    QTest::newRow("kind 2, across the year end")
        << withPeriod(header(2, 0x31, 0x12), 43200) + record3(1.0f) + record3(2.0f) + record3(0.5f)
        << qint64(XlsxRecordsPerSheet) << plainSheets
        << headRow(d) + recordRow(d, 2, 1, "2026-12-31 14:30:00", "1.0", "0.00") +
               recordRow(d, 3, 2, "2027-01-01 02:30:00", "2.0", "0.00") +
               recordRow(d, 4, 3, "2027-01-01 14:30:00", "0.5", "0.00")
        << headerItems({"№ скважины:", "7"}) +
               QStringList{"Сведения!B16 n 43200.0 '0'",
                           "Сведения!B17 f =SUM('Данные'!$C$2:$C$4)*$B$16/3600 -> 42.0 '0.000'",
                           "[График] axes x crosses min min 46387.604166667 max "
                           "46388.604166667 y crosses min"};

    // Kind 3 keeps the year of its own header (25) and starts one period after the start;
    // four-byte records keep every bit of the single; м3/сут, no decimals: the volume is the
    // flow's sum times the period over a day.
    QByteArray kind3 = header(3);
    kind3[12] = char(0xC0); // м3/сут, no decimals, cold water
    QTest::newRow("kind 3, own year, м3/сут")
        << kind3 + record4(36.1545f) + record4(0.0001f) + record4(86400.0f)
        << qint64(XlsxRecordsPerSheet) << plainSheets
        << headRow(d) + recordRow(d, 2, 1, "2025-03-05 14:31:00", "36.15449905395508", "0") +
               recordRow(d, 3, 2, "2025-03-05 14:32:00", "9.999999747378752e-05", "0") +
               recordRow(d, 4, 3, "2025-03-05 14:33:00", "86400.0", "0")
        << headerItems({"объект:", "трубопровод №7",
                        "Начало регистрации (день/месяц/год/час:минута):", "05/03/25-14:30"}) +
               QStringList{"Сведения!A13 s 'Минимальный расход, м3/сут' bold",
                           "Сведения!B17 f =SUM('Данные'!$C$2:$C$4)*$B$16/86400 -> "
                           "60.02510736045414 '0.000'",
                           "[График] chart scatterChart title 'Расход, м3/сут' x 'Время' "
                           "y 'Расход, м3/сут' legend none"};

    // Beyond a sheet's rows the records go on on the next sheet; the figures and the chart
    // take them all.
    const QString d2 = QStringLiteral("Данные (2)"), d3 = QStringLiteral("Данные (3)");
    QTest::newRow("continuation sheets")
        << header(1) + record3(1.0f) + record3(2.0f) + record3(3.0f) +
               QByteArray("\xFF\xFF\x7F", 3) + record3(5.0f)
        << qint64(2)
        << QStringList{"sheet Данные worksheet", "sheet Данные (2) worksheet",
                       "sheet Данные (3) worksheet", "sheet Сведения worksheet",
                       "sheet График chartsheet"}
        << headRow(d) + recordRow(d, 2, 1, "2026-03-05 14:30:00", "1.0", "0.00") +
               recordRow(d, 3, 2, "2026-03-05 14:31:00", "2.0", "0.00") + headRow(d2) +
               recordRow(d2, 2, 3, "2026-03-05 14:32:00", "3.0", "0.00") +
               recordRow(d2, 3, 4, "2026-03-05 14:33:00", nullptr, "", "Q>Qmax") + headRow(d3) +
               recordRow(d3, 2, 5, "2026-03-05 14:34:00", "5.0", "0.00")
        << QStringList{"[Данные] freeze A2 filter A1:D3", "[Данные (2)] freeze A2 filter A1:D3",
                       "[Данные (3)] freeze A2 filter A1:D2",
                       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one cell on two lines
                       "Сведения!B10 f =COUNT('Данные'!$A$2:$A$3,'Данные (2)'!$A$2:$A$3,"
                       "'Данные (3)'!$A$2:$A$2) -> 5.0 '0'",
                       "Сведения!B12 f =COUNTIF('Данные'!$D$2:$D$3,\"Q>Qmax\")+"
                       "COUNTIF('Данные (2)'!$D$2:$D$3,\"Q>Qmax\")+"
                       "COUNTIF('Данные (3)'!$D$2:$D$2,\"Q>Qmax\")+"
                       "COUNTIF('Данные'!$D$2:$D$3,\"Q<-Qmax\")+"
                       "COUNTIF('Данные (2)'!$D$2:$D$3,\"Q<-Qmax\")+"
                       "COUNTIF('Данные (3)'!$D$2:$D$2,\"Q<-Qmax\") -> 1.0 '0'",
                       "Сведения!B15 f =IF($B$11=0,\"\",AVERAGE('Данные'!$C$2:$C$3,"
                       "'Данные (2)'!$C$2:$C$3,'Данные (3)'!$C$2:$C$2)) -> 2.75 '0.00'",
                       "[График] series 'Данные'!$B$2:$B$3 'Данные'!$C$2:$C$3",
                       "[График] series 'Данные (2)'!$B$2:$B$3 'Данные (2)'!$C$2:$C$3",
                       "[График] series 'Данные (3)'!$B$2 'Данные (3)'!$C$2"};

    // No records: the header row alone, the flows' figures left empty rather than 0.
    QTest::newRow("no records")
        << header(1) << qint64(XlsxRecordsPerSheet)
        << QStringList{QStringLiteral("sheet Данные worksheet"),
                       QStringLiteral("sheet Сведения worksheet"),
                       QStringLiteral("sheet График worksheet")}
        << headRow(d)
        << QStringList{"[Данные] freeze A2 filter A1:D2", "График!A1 s 'нет записей'",
                       "Сведения!B10 f =COUNT('Данные'!$A$2:$A$2) -> 0.0 '0'",
                       "Сведения!B13 f =IF($B$11=0,\"\",MIN('Данные'!$C$2:$C$2)) -> None '0.00'",
                       "Сведения!B17 f =SUM('Данные'!$C$2:$C$2)*$B$16/3600 -> 0.0 '0.000'"};
}

void TestXlsxExport::readsBack()
{
    QFETCH(QByteArray, archive);
    QFETCH(qint64, perSheet);
    QFETCH(QStringList, sheets);
    QFETCH(QStringList, data);
    QFETCH(QStringList, facts);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("архив.xlsx"));
    QString reason;
    QVERIFY2(SaveArchiveXlsx(archive, optionsFor(perSheet), path, &reason), qPrintable(reason));
    // The numeric locale of the operator is given back.
    QCOMPARE(std::localeconv()->decimal_point, ",");

    const QStringList lines = dump(path);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(linesOf(lines, QStringLiteral("sheet ")), sheets);
    QCOMPARE(linesOf(lines, QStringLiteral("Данные")), data);
    for (const QString &fact : facts)
        QVERIFY2(lines.contains(fact),
                 qPrintable(fact + QStringLiteral("\nnot in:\n") + lines.join(QLatin1Char('\n'))));
}

void TestXlsxExport::everyBitOfTheSingle()
{
    // Any single, not only those whose 16 digits read back to the same double: the number the
    // cell holds reads back as the record's single, within the 16 significant digits that
    // Debian's library writes.
    QByteArray archive = header(3);
    QVector<float> values;
    QRandomGenerator random(18);
    while (values.size() < 2000) {
        const quint32 bits = random.generate();
        float value;
        std::memcpy(&value, &bits, 4);
        if (std::isfinite(value) && !(((bits >> 8) & 0xFFFF) == 0xFFFF)) {
            values << value;
            archive += record4(value);
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("singles.xlsx"));
    QString reason;
    QVERIFY2(SaveArchiveXlsx(archive, optionsFor(), path, &reason), qPrintable(reason));
    QStringList cells = linesOf(dump(path), QStringLiteral("Данные!C"));
    QVERIFY(!cells.isEmpty());
    QCOMPARE(cells.takeFirst(), QStringLiteral("Данные!C1 s 'Расход' bold"));
    QCOMPARE(cells.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        const QStringList fields = cells[i].split(QLatin1Char(' '));
        QCOMPARE(fields[0], QStringLiteral("Данные!C%1").arg(i + 2));
        const double read = fields[2].toDouble();
        const float single = float(read);
        QVERIFY2(
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the same bits, as stored
            std::memcmp(&single, &values[i], 4) == 0 ||
                (single == 0 && values[i] == 0 && std::signbit(read) == std::signbit(values[i])),
            qPrintable(cells[i]));
        QVERIFY2(std::fabs(read - double(values[i])) <= std::fabs(double(values[i])) * 1e-15,
                 qPrintable(cells[i]));
    }
}

void TestXlsxExport::commandLine()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("в"));
    QVERIFY(QDir().mkpath(in));
    const QByteArray one = archive(1, 9), three = archive(3, 6);
    QVERIFY(writeFile(in + QStringLiteral("/01.vlx"), one));
    QVERIFY(writeFile(in + QStringLiteral("/03.vlx"), three));
    const QString tirel = tirel::test::buildPath(QStringLiteral("/tirel"));

    // The operators' settings: the workbook must not take their decimal comma.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    const auto run = [&](const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tirel, args);
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    // What the program itself writes for the archive in Russian settings: kind 1 keeps no
    // year and takes the latest that dates nothing after the file was written (just now).
    const auto expected = [&](const QByteArray &archive, const QString &name, int year = 0,
                              YearOrigin origin = YearOrigin::Assumed) {
        XlsxOptions options;
        options.currentYear = year ? year : Clock().currentYear();
        if (DetectArchiveKind(headerAt(archive)) != 3) {
            options.yearOrigin = origin;
            if (!year)
                options.currentYear =
                    AssumedStartYear(ReadRecordParameters(headerAt(archive), 1).StartStamp,
                                     QDateTime::currentDateTime(), QDateTime::currentDateTime());
        }
        const QString path = dir.filePath(name);
        return SaveArchiveXlsx(archive, options, path, nullptr) ? dump(path) : QStringList();
    };
    const QStringList one1 = expected(one, QStringLiteral("e1.xlsx"));
    const QStringList three1 = expected(three, QStringLiteral("e3.xlsx"));
    QVERIFY(one1.contains(QStringLiteral("Сведения!B5 s '50,00 м3/ч'")));

    const QString file = dir.filePath(QStringLiteral("один.xlsx"));
    QCOMPARE(run({QStringLiteral("export"), in + QStringLiteral("/01.vlx"),
                  QStringLiteral("--xlsx"), QStringLiteral("-o"), file}),
             0);
    QCOMPARE(dump(file), one1);

    // Standard output that is no terminal takes the workbook's bytes.
    QByteArray bytes;
    QCOMPARE(
        run({QStringLiteral("export"), in + QStringLiteral("/03.vlx"), QStringLiteral("--xlsx")},
            &bytes),
        0);
    const QString piped = dir.filePath(QStringLiteral("piped.xlsx"));
    QVERIFY(writeFile(piped, bytes));
    QCOMPARE(dump(piped), three1);

    // A folder of archives: one workbook each, their paths printed.
    const QString out = dir.filePath(QStringLiteral("книги"));
    QCOMPARE(
        run({QStringLiteral("export"), in, QStringLiteral("-o"), out, QStringLiteral("--xlsx")},
            &bytes),
        0);
    QCOMPARE(QString::fromLocal8Bit(bytes),
             out + QStringLiteral("/01.xlsx\n") + out + QStringLiteral("/03.xlsx\n"));
    QCOMPARE(dump(out + QStringLiteral("/01.xlsx")), one1);
    QCOMPARE(dump(out + QStringLiteral("/03.xlsx")), three1);

    // A stored file of an earlier year dates its records in it; --year sets the year.
    QFile stored(in + QStringLiteral("/01.vlx"));
    QVERIFY(stored.open(QIODevice::ReadWrite));
    QVERIFY(stored.setFileTime(QDateTime(QDate(2021, 3, 5), QTime(14, 29)),
                               QFileDevice::FileModificationTime));
    stored.close();
    QCOMPARE(run({QStringLiteral("export"), in + QStringLiteral("/01.vlx"),
                  QStringLiteral("--xlsx"), QStringLiteral("-o"), file}),
             0);
    const QStringList in2020 = dump(file);
    QCOMPARE(in2020, expected(one, QStringLiteral("e2020.xlsx"), 2020, YearOrigin::Assumed));
    QVERIFY(
        in2020.contains(QStringLiteral("Данные!B2 d 2020-03-05 14:30:00 'dd.mm.yyyy hh:mm:ss'")));
    QVERIFY(in2020.contains(QStringLiteral("Сведения!A20 s 'Год начала регистрации' bold")));
    QVERIFY(in2020.contains(QStringLiteral("Сведения!B20 n 2020.0 '0'")));
    QCOMPARE(
        run({QStringLiteral("export"), in + QStringLiteral("/01.vlx"), QStringLiteral("--xlsx"),
             QStringLiteral("-o"), file, QStringLiteral("--year"), QStringLiteral("2019")}),
        0);
    QCOMPARE(dump(file), expected(one, QStringLiteral("e2019.xlsx"), 2019, YearOrigin::Given));
    QCOMPARE(run({QStringLiteral("export"), in, QStringLiteral("--year"), QStringLiteral("x")}), 2);

    // The CSV's dialect is no choice for a workbook.
    QCOMPARE(run({QStringLiteral("export"), in, QStringLiteral("-o"), out, QStringLiteral("--xlsx"),
                  QStringLiteral("--excel")}),
             2);
}

void TestXlsxExport::safeSaves()
{
    const QByteArray bytes = archive(3, 40);
    QString reason;
    {
        // A full disk: the system's reason as every save gives it, the earlier workbook as it
        // was, nothing left over.
        FullDisk disk;
        if (disk.isMounted()) {
            const QString path = disk.filePath(QStringLiteral("a.xlsx"));
            const QByteArray earlier(6502, 'e');
            QVERIFY(writeFile(path, earlier));
            QVERIFY(disk.fill());
            QString full;
            QVERIFY(
                !SaveFileBytes(disk.filePath(QStringLiteral("b")), QByteArray(100000, 'b'), &full));
            QVERIFY(!full.isEmpty());
            QVERIFY(!SaveArchiveXlsx(bytes, optionsFor(), path, &reason));
            QCOMPARE(reason, full);
            QCOMPARE(readFile(path), earlier);
            QCOMPARE(disk.entries(), QStringList{QStringLiteral("a.xlsx")});
        } else {
            qWarning("full disk not tried: a small tmpfs needs root");
        }
    }
    QTemporaryDir dir;
    // Something that is not a regular file is never replaced.
    const QString fifo = dir.filePath(QStringLiteral("fifo.xlsx"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!SaveArchiveXlsx(bytes, optionsFor(), fifo, &reason));
    QCOMPARE(reason, notRegularFileText());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));

    // No folder for the library's work (TMPDIR names a file, or nothing that exists): the
    // reason names it, the earlier file stays.
    const QString path0 = dir.filePath(QStringLiteral("a.xlsx"));
    QVERIFY(writeFile(path0, "earlier"));
    const QByteArray tmpdir = qgetenv("TMPDIR");
    for (const QString &temp : {path0, dir.filePath(QStringLiteral("нет такой папки"))}) {
        qputenv("TMPDIR", QFile::encodeName(temp));
        const bool saved = SaveArchiveXlsx(bytes, optionsFor(), path0, &reason);
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir);
        QVERIFY(!saved);
        QVERIFY2(reason.contains(temp), qPrintable(reason));
        QCOMPARE(readFile(path0), QByteArray("earlier"));
    }
    QVERIFY(QFile::remove(path0));

    // An archive that cannot be exported leaves the earlier file alone too.
    const QString path = dir.filePath(QStringLiteral("b.xlsx"));
    QVERIFY(writeFile(path, "earlier"));
    QVERIFY(!SaveArchiveXlsx(archive(1, 3, 0x29, 0x02), optionsFor(), path, &reason));
    QCOMPARE(reason, QStringLiteral("'29.02 14:30:00' is not a valid date and time"));
    QCOMPARE(readFile(path), QByteArray("earlier"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({QStringLiteral("b.xlsx"), QStringLiteral("fifo.xlsx")}));
}

void TestXlsxExport::textWindowButton_data()
{
    QTest::addColumn<quint8>("day");
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("downloaded archive") << quint8(0x05) << "07"
                                        << "07.xlsx";
    QTest::newRow("opened file") << quint8(0x05) << ""
                                 << "архив.xlsx";
    QTest::newRow("start is no date") << quint8(0x00) << "07"
                                      << "";
}

// Beside "сохранить в CSV", with a name offered; it saves what `tirel export --xlsx` writes,
// and an archive whose start is no date gets the reason and no dialog.
void TestXlsxExport::textWindowButton()
{
    QFETCH(quint8, day);
    QFETCH(QString, archiveName);
    QFETCH(QString, suggested);
    TextWindow w;
    w.app.ArchiveName = archiveName;
    const QByteArray bytes = archive(3, 7, day);
    w.show(bytes);
    QVERIFY(w.form.btnSaveXlsx->isVisible());
    QCOMPARE(w.form.btnSaveXlsx->toolTip(), QStringLiteral("сохранить в Excel"));
    auto *bar = qobject_cast<QBoxLayout *>(w.form.PanelBtn->layout());
    QVERIFY(bar);
    QCOMPARE(bar->indexOf(w.form.btnSaveXlsx), bar->indexOf(w.form.btnSaveCsv) + 1);

    const QString path = w.dir.filePath(QStringLiteral("книга.xlsx"));
    w.prompts.savePaths.enqueue(path);
    w.form.btnSaveXlsx->click();
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(w.prompts.shown.size(), 1);
    if (suggested.isEmpty()) {
        QCOMPARE(w.prompts.shown[0].kind, QStringLiteral("error"));
        QVERIFY(w.prompts.shown[0].text.contains(QStringLiteral("is not a valid date")));
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    QCOMPARE(w.prompts.shown[0].kind, QStringLiteral("save"));
    QCOMPARE(w.prompts.shown[0].caption, QStringLiteral("Сохранить в Excel"));
    QCOMPARE(w.prompts.shown[0].text, QStringLiteral("книги Excel|*.xlsx"));
    QCOMPARE(w.prompts.shown[0].suggestedName, suggested);
    const QString expected = w.dir.filePath(QStringLiteral("expected.xlsx"));
    XlsxOptions options;
    options.currentYear = kYear;
    QVERIFY(SaveArchiveXlsx(bytes, options, expected, nullptr));
    const QStringList lines = dump(path);
    QVERIFY(lines.contains(QStringLiteral("Данные!C3 n 1.25 '0.00'")));
    QCOMPARE(lines, dump(expected));
}

QTEST_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
