#include "xlsx/xlsxexport.h"

#include "archive/archivefigures.h"
#include "archive/archivefile.h"
#include "archive/csvexport.h"
#include "archive/folderlock.h"
#include "archive/headerdecoder.h"
#include "archive/inputfile.h"
#include "archive/recorddecoder.h"
#include "archive/report.h"
#include "archive/savefile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#ifndef Q_OS_WIN
#include <locale.h>
#endif

namespace tirel {

namespace {

// Debian's library writes every number with printf("%.16G") in the thread's C locale, and the
// program runs in the operator's one (QCoreApplication sets it from the environment): under
// ru_RU it would write 1411,503 and the workbook would not open. The writing thread takes the
// "C" locale for the whole workbook and gives the earlier one back afterwards. The Windows
// build of the library formats numbers itself and needs nothing.
class CNumbers {
public:
    CNumbers()
    {
#ifndef Q_OS_WIN
        m_c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (m_c)
            m_previous = uselocale(m_c);
#endif
    }
    ~CNumbers()
    {
#ifndef Q_OS_WIN
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
#endif
    }
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

    bool ok() const
    {
#ifndef Q_OS_WIN
        return m_c != locale_t(nullptr);
#else
        return true;
#endif
    }

private:
#ifndef Q_OS_WIN
    locale_t m_c = locale_t(nullptr);
    locale_t m_previous = LC_GLOBAL_LOCALE;
#endif
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The library's text for its error, with the system's reason when one was left behind.
QString libraryReason(lxw_error error, int systemError)
{
    QString text = QString::fromUtf8(lxw_strerror(error));
    if (systemError != 0)
        text += QStringLiteral(" (") + systemReason(systemError) + QLatin1Char(')');
    return text;
}

// The state of a record where it has no value; nullptr for a value (the CSV's rule).
const char *stateOf(const RecordValue &v)
{
    switch (StrictOverRange(v)) {
    case OverRange::AboveQmax:
        return "Q>Qmax";
    case OverRange::BelowMinusQmax:
        return "Q<-Qmax";
    case OverRange::None:
        break;
    }
    if (std::isnan(v.value))
        return "NaN";
    if (std::isinf(v.value))
        return v.value > 0 ? "+Inf" : "-Inf";
    return nullptr;
}

// The registration's figures as the formulas on "Сведения" give them, for the values the
// workbook carries until a spreadsheet computes its own.
struct Figures {
    qint64 records = 0;
    qint64 values = 0;
    qint64 marks = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0;
    double largest = 0; // magnitude, for the column width
};

QString sheetName(int sheet)
{
    return sheet == 0 ? QStringLiteral("Данные") : QStringLiteral("Данные (%1)").arg(sheet + 1);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

QByteArray flowFormatCode(int decimals)
{
    return decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
}

int digitsOf(double magnitude)
{
    int digits = 1;
    while (magnitude >= 10 && digits < 40) {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

struct DataSheet {
    lxw_worksheet *sheet = nullptr;
    QString name;
    qint64 records = 0;
};

class WorkbookWriter {
public:
    WorkbookWriter(const QByteArray &archive, const XlsxOptions &options)
        : m_archive(archive), m_options(options)
    {}

    bool write(const QString &file, const QString &scratchFolder, QString *reason);

private:
    void addFormats();
    bool addSheets(qint64 sheets, qint64 perSheet, QString *reason);
    bool writeData(QString *reason);
    lxw_row_t writeHeaderFacts(lxw_worksheet *ws);
    void writeFacts();
    void writeChart();
    QString ranges(char column) const;
    QString countIfs(const char *text) const;

    const QByteArray &m_archive;
    const XlsxOptions &m_options;
    quint8 m_kind = 0;
    QDateTime m_start;
    RecordParameters m_params;
    lxw_workbook *m_book = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_time = nullptr;
    lxw_format *m_flow = nullptr;
    lxw_format *m_whole = nullptr;
    lxw_format *m_volume = nullptr;
    std::vector<DataSheet> m_sheets;
    lxw_worksheet *m_facts = nullptr;
    Figures m_figures;
    double m_firstTime = 0, m_lastTime = 0; // of the records, as Excel counts days
    bool m_cancelled = false;
};

// The cell formats that every sheet takes.
void WorkbookWriter::addFormats()
{
    m_bold = workbook_add_format(m_book);
    format_set_bold(m_bold);
    m_time = workbook_add_format(m_book);
    format_set_num_format(m_time, "dd.mm.yyyy hh:mm:ss");
    m_flow = workbook_add_format(m_book);
    format_set_num_format(m_flow, flowFormatCode(m_params.ValueDecimals).constData());
    m_whole = workbook_add_format(m_book);
    format_set_num_format(m_whole, "0");
    m_volume = workbook_add_format(m_book);
    format_set_num_format(m_volume, "0.000");
}

// The data sheets, perSheet records each, and the sheet of facts after them.
bool WorkbookWriter::addSheets(qint64 sheets, qint64 perSheet, QString *reason)
{
    bool ok = true;
    for (qint64 s = 0; s < sheets && ok; ++s) {
        DataSheet sheet;
        sheet.name = sheetName(int(s));
        errno = 0;
        sheet.sheet = workbook_add_worksheet(m_book, utf8(sheet.name).constData());
        if (!sheet.sheet) {
            *reason = libraryReason(LXW_ERROR_CREATING_TMPFILE, errno);
            ok = false;
        }
        sheet.records = std::min(perSheet, m_figures.records - s * perSheet);
        m_sheets.push_back(sheet);
    }
    if (ok) {
        errno = 0;
        m_facts = workbook_add_worksheet(m_book, "Сведения");
        if (!m_facts) {
            *reason = libraryReason(LXW_ERROR_CREATING_TMPFILE, errno);
            ok = false;
        }
    }
    return ok;
}

bool WorkbookWriter::write(const QString &file, const QString &scratchFolder, QString *reason)
{
    const CsvOptions csv{false, m_options.currentYear};
    if (!CsvRecordStart(m_archive, csv, &m_start, &m_params, reason))
        return false;
    m_kind = DetectArchiveKind(headerAt(m_archive));

    const qint64 perSheet = std::max<qint64>(1, m_options.recordsPerSheet);
    m_figures.records = recordCount(m_archive.size(), m_kind);
    const qint64 sheets = std::max<qint64>(1, (m_figures.records + perSheet - 1) / perSheet);

    CNumbers numbers;
    if (!numbers.ok()) {
        *reason =
            QStringLiteral("нет языковых настроек \"C\" для записи чисел: ") + systemReason(errno);
        return false;
    }
#ifdef Q_OS_WIN
    // The library takes UTF-8 names on Windows, the system's bytes elsewhere.
    const QByteArray name8 = file.toUtf8();
    QByteArray scratch = scratchFolder.toUtf8();
#else
    const QByteArray name8 = QFile::encodeName(file);
    QByteArray scratch = QFile::encodeName(scratchFolder);
#endif
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.data();
    errno = 0;
    m_book = workbook_new_opt(name8.constData(), &options);
    if (!m_book) {
        *reason = libraryReason(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
        return false;
    }

    addFormats();

    bool ok = addSheets(sheets, perSheet, reason);
    if (ok)
        ok = writeData(reason);
    if (m_cancelled) {
        // Closed as any other, so that the library lets go of its scratch files; what it
        // packs goes with the folder.
        workbook_close(m_book);
        m_book = nullptr;
        reason->clear();
        return false;
    }
    if (ok) {
        writeFacts();
        writeChart();
    }
    // Closed on every path: the library's scratch files and memory go with it.
    errno = 0;
    const lxw_error closed = workbook_close(m_book);
    const int closeError = errno;
    m_book = nullptr;
    if (ok && closed != LXW_NO_ERROR) {
        *reason = libraryReason(closed, closeError);
        ok = false;
    }
    return ok;
}

bool WorkbookWriter::writeData(QString *reason)
{
    const qint64 excelDayZero = QDate(1899, 12, 30).toJulianDay();
    const qint64 startDay = m_start.date().toJulianDay() - excelDayZero;
    const qint64 startSecond = m_start.time().msecsSinceStartOfDay() / 1000;
    const int width = m_params.RecordWidth;
    const char *data = m_archive.constData() + HeaderSize;
    qint64 r = 0;
    for (const DataSheet &sheet : m_sheets) {
        lxw_worksheet *ws = sheet.sheet;
        const char *heads[4] = {"№", "Время", "Расход", "Состояние"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), heads[c], m_bold);
        for (qint64 row = 1; row <= sheet.records; ++row, ++r) {
            // The record's own time, as the CSV and the report give it: kind 3 counts its
            // first record one period after the start.
            const quint64 offset =
                quint64(m_params.RecordPeriod) * quint64(m_params.FirstRecordIndex + r);
            const qint64 total = startSecond + qint64(offset % 86400);
            const qint64 day = startDay + qint64(offset / 86400) + total / 86400;
            const double when = double(day) + double(total % 86400) / 86400.0;
            if (r == 0)
                m_firstTime = when;
            m_lastTime = when;
            const lxw_row_t at = lxw_row_t(row);
            if (m_options.progress && r % 4096 == 0 && !m_options.progress(r, m_figures.records)) {
                m_cancelled = true;
                return false;
            }
            worksheet_write_number(ws, at, 0, double(r + 1), nullptr);
            worksheet_write_number(ws, at, 1, when, m_time);
            const RecordValue v = DecodeRecordValue(data + r * width, width);
            if (const char *state = stateOf(v)) {
                worksheet_write_string(ws, at, 3, state, nullptr);
                if (StrictOverRange(v) != OverRange::None)
                    ++m_figures.marks;
                continue;
            }
            const double value = double(v.value); // the single itself, every bit of it
            worksheet_write_number(ws, at, 2, value, m_flow);
            ++m_figures.values;
            m_figures.sum += value;
            m_figures.min = std::min(m_figures.min, value);
            m_figures.max = std::max(m_figures.max, value);
            m_figures.largest = std::max(m_figures.largest, std::fabs(value));
        }
        const lxw_row_t last = lxw_row_t(std::max<qint64>(sheet.records, 1));
        worksheet_freeze_panes(ws, 1, 0);
        if (worksheet_autofilter(ws, 0, 0, last, 3) != LXW_NO_ERROR) {
            *reason = libraryReason(LXW_ERROR_PARAMETER_VALIDATION, 0);
            return false;
        }
        // Widths that fit the longest text of each column (in characters, with a margin).
        const int numberWidth = digitsOf(double(r)) + 3;
        const int flowWidth = 1 + digitsOf(m_figures.largest) +
                              (m_params.ValueDecimals > 0 ? m_params.ValueDecimals + 1 : 0) + 3;
        worksheet_set_column(ws, 0, 0, std::max(numberWidth, 5), nullptr);
        worksheet_set_column(ws, 1, 1, 21, nullptr);
        worksheet_set_column(ws, 2, 2, std::max(flowWidth, 10), nullptr);
        worksheet_set_column(ws, 3, 3, 12, nullptr);
    }
    return true;
}

// "'Данные'!$C$2:$C$9,'Данные (2)'!$C$2:$C$5": one column of every data sheet.
QString WorkbookWriter::ranges(char column) const
{
    QStringList parts;
    for (const DataSheet &sheet : m_sheets) {
        const QString last = QString::number(std::max<qint64>(sheet.records, 1) + 1);
        parts << QStringLiteral("'%1'!$%2$2:$%2$%3")
                     .arg(sheet.name, QString(QLatin1Char(column)), last);
    }
    return parts.join(QLatin1Char(','));
}

// COUNTIF takes one range: one term a sheet.
QString WorkbookWriter::countIfs(const char *text) const
{
    QStringList terms;
    for (const DataSheet &sheet : m_sheets) {
        const QString last = QString::number(std::max<qint64>(sheet.records, 1) + 1);
        terms << QStringLiteral("COUNTIF('%1'!$D$2:$D$%2,\"%3\")")
                     .arg(sheet.name, last, QLatin1String(text));
    }
    return terms.join(QLatin1Char('+'));
}

// The header items as the text report's header view shows them: each label line (without
// the report's indent) and the value after its 52 columns. Returns the row after them.
lxw_row_t WorkbookWriter::writeHeaderFacts(lxw_worksheet *ws)
{
    HeaderTexts texts;
    DecodeArchiveHeader(headerAt(m_archive), m_kind, texts, m_options.decimalSeparator);
    const QVector<ReportLine> lines = ReportHeaderLines(m_kind, texts);
    lxw_row_t row = 0;
    for (int item = 0; item < 8; ++item, ++row) {
        const QString label = lines[3 * item + 1].text.trimmed();
        const QString value = lines[3 * item + 2].text.mid(52);
        worksheet_write_string(ws, row, 0, utf8(label).constData(), m_bold);
        worksheet_write_string(ws, row, 1, utf8(value).constData(), nullptr);
    }
    return row;
}

void WorkbookWriter::writeFacts()
{
    lxw_worksheet *ws = m_facts;
    lxw_row_t row = writeHeaderFacts(ws);
    ++row; // an empty row before the figures

    const QString unit = m_params.FlowUnit;
    const Figures &f = m_figures;
    // Excel rows are 1-based in formulas.
    const auto cell = [](lxw_row_t r) { return QStringLiteral("$B$%1").arg(r + 1); };
    const auto put = [&](const QString &label, const QString &formula, lxw_format *format,
                         bool hasValue, double value) {
        worksheet_write_string(ws, row, 0, utf8(label).constData(), m_bold);
        const QByteArray text = utf8(formula);
        if (hasValue)
            worksheet_write_formula_num(ws, row, 1, text.constData(), format, value);
        else
            worksheet_write_formula_str(ws, row, 1, text.constData(), format, "");
        ++row;
    };
    put(QStringLiteral("Число записей"), QStringLiteral("=COUNT(%1)").arg(ranges('A')), m_whole,
        true, double(f.records));
    const lxw_row_t valuesRow = row;
    put(QStringLiteral("Число значений расхода"), QStringLiteral("=COUNT(%1)").arg(ranges('C')),
        m_whole, true, double(f.values));
    put(QStringLiteral("Число отметок Q>Qmax и Q<-Qmax"),
        QStringLiteral("=%1+%2").arg(countIfs("Q>Qmax"), countIfs("Q<-Qmax")), m_whole, true,
        double(f.marks));
    // With no value at all the flows are left empty rather than shown as 0.
    const bool any = f.values > 0;
    const QString guard = QStringLiteral("=IF(%1=0,\"\",%2(%3))").arg(cell(valuesRow));
    put(QStringLiteral("Минимальный расход, ") + unit,
        guard.arg(QStringLiteral("MIN"), ranges('C')), m_flow, any, f.min);
    put(QStringLiteral("Максимальный расход, ") + unit,
        guard.arg(QStringLiteral("MAX"), ranges('C')), m_flow, any, f.max);
    put(QStringLiteral("Средний расход, ") + unit,
        guard.arg(QStringLiteral("AVERAGE"), ranges('C')), m_flow, any,
        any ? f.sum / double(f.values) : 0.0);

    const lxw_row_t periodRow = row;
    worksheet_write_string(ws, row, 0, "Период записей, с", m_bold);
    worksheet_write_number(ws, row, 1, m_params.RecordPeriod, m_whole);
    ++row;
    const double divisor = VolumeDivisor(m_kind, m_params.UnitCode);
    put(QStringLiteral("Объем за регистрацию, м3"),
        QStringLiteral("=SUM(%1)*%2/%3")
            .arg(ranges('C'), cell(periodRow), QString::number(qint64(divisor))),
        m_volume, true, f.sum * m_params.RecordPeriod / divisor);
    // The device counts its volume itself, the over-range periods with the flow it measured;
    // the records hold no value for those periods.
    worksheet_write_string(
        ws, row++, 0,
        "Объем за регистрацию - сумма значений расхода, умноженных на период записей; записи "
        "Q>Qmax, Q<-Qmax, NaN и Inf в нее не входят, а объем прибора (\"Объем\" выше) прибор "
        "считает сам, поэтому они могут различаться.",
        nullptr);
    if (m_kind != 3 && m_options.yearOrigin != YearOrigin::Unstated) {
        ++row;
        worksheet_write_string(ws, row, 0, "Год начала регистрации", m_bold);
        worksheet_write_number(ws, row, 1, m_options.currentYear, m_whole);
        ++row;
        const char *why = m_options.yearOrigin == YearOrigin::Given
                              ? "Год задан при выгрузке: в архиве этого прибора года нет."
                              : "Год принят: в архиве этого прибора года нет; взят последний "
                                "год, в котором начало регистрации не позже времени архива "
                                "(считывания или записи файла).";
        worksheet_write_string(ws, row++, 0, why, nullptr);
    }

    worksheet_set_column(ws, 0, 0, 50, nullptr);
    worksheet_set_column(ws, 1, 1, 20, nullptr);
}

void WorkbookWriter::writeChart()
{
    // No records, nothing to draw: an axis of nothing would run from 1899 into 1900.
    if (m_figures.records == 0) {
        lxw_worksheet *ws = workbook_add_worksheet(m_book, "График");
        if (ws)
            worksheet_write_string(ws, 0, 0, "нет записей", nullptr);
        return;
    }
    lxw_chart *chart = workbook_add_chart(m_book, LXW_CHART_SCATTER_STRAIGHT);
    const QByteArray title = utf8(QStringLiteral("Расход, ") + m_params.FlowUnit);
    chart_title_set_name(chart, title.constData());
    lxw_chart_font titleFont{};
    titleFont.bold = LXW_TRUE;
    titleFont.color = 0x800000; // maroon, as the chart window's title
    chart_title_set_name_font(chart, &titleFont);
    chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    chart_axis_set_name(chart->x_axis, "Время");
    chart_axis_set_num_format(chart->x_axis, "dd.mm.yyyy hh:mm");
    chart_axis_set_name(chart->y_axis, title.constData());
    // The time axis at the foot of the plot whatever the sign of the flows (a well's are
    // negative), the flow axis at its left edge; time from the first record to the last.
    chart_axis_set_crossing_min(chart->y_axis);
    chart_axis_set_crossing_min(chart->x_axis);
    if (m_lastTime > m_firstTime) {
        chart_axis_set_min(chart->x_axis, m_firstTime);
        chart_axis_set_max(chart->x_axis, m_lastTime);
    }
    lxw_chart_line line{};
    line.color = 0x000080; // navy
    line.width = 1;
    // One series a data sheet, drawn alike: the continuation sheets carry on the same line.
    for (const DataSheet &sheet : m_sheets) {
        const lxw_row_t last = lxw_row_t(std::max<qint64>(sheet.records, 1));
        const QByteArray name = utf8(sheet.name);
        lxw_chart_series *series = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(series, name.constData(), 1, 1, last, 1);
        chart_series_set_values(series, name.constData(), 1, 2, last, 2);
        chart_series_set_line(series, &line);
        chart_series_set_marker_type(series, LXW_CHART_MARKER_NONE);
    }
    lxw_chartsheet *sheet = workbook_add_chartsheet(m_book, "График");
    chartsheet_set_chart(sheet, chart);
    chartsheet_set_landscape(sheet);
    chartsheet_set_paper(sheet, 9); // A4
}

} // namespace

bool CheckXlsxArchive(const QByteArray &archive, const XlsxOptions &options, QString *reason)
{
    return CheckCsvArchive(archive, CsvOptions{false, options.currentYear}, reason);
}

namespace {

uint currentUserId()
{
#ifdef Q_OS_WIN
    return uint(-2); // QFileInfo's owner id where the system has none
#else
    return uint(::geteuid());
#endif
}

} // namespace

void RemoveStaleXlsxScratch(const QString &temp)
{
    static const QRegularExpression pattern(QStringLiteral("^tirel-xlsx-[A-Za-z0-9]{6}$"));
    const QDir folder(temp);
    const QStringList names = folder.entryList({QStringLiteral("tirel-xlsx-*")},
                                               QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        const QFileInfo info(path);
        if (info.isSymLink() || info.ownerId() != currentUserId())
            continue;
        // A live export holds its folder; the lock taken here says that none does.
        FolderLock lock;
        if (!lock.acquire(path, nullptr))
            continue;
        QDir(path).removeRecursively();
    }
}

namespace {

// Builds a workbook with `build` in a scratch folder of its own under the system's temporary
// folder and hands its bytes to `sink`; the folder goes afterwards.
using WorkbookBuild = std::function<bool(const QString &file, const QString &scratch, QString *)>;
bool buildInScratch(const WorkbookBuild &build, const XlsxSink &sink, QString *reason)
{
    const auto fail = [&](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    // Qt names no folder at all for a TMPDIR that does not exist: the work would go to "/".
    const QString temp = QDir::tempPath();
    if (temp.isEmpty())
        return fail(QStringLiteral("временная папка не найдена: TMPDIR=%1")
                        .arg(qEnvironmentVariable("TMPDIR")));
    RemoveStaleXlsxScratch(temp);
    QTemporaryDir stage(temp + QStringLiteral("/tirel-xlsx-XXXXXX"));
    if (!stage.isValid())
        return fail(QStringLiteral("не удалось создать временную папку в %1: %2")
                        .arg(QDir::toNativeSeparators(temp), stage.errorString()));
    // Held while it is in use, so that the next export removes it only once this one died.
    FolderLock held;
    held.acquire(stage.path(), nullptr);
    const QString staged = stage.filePath(QStringLiteral("workbook.xlsx"));
    QString why;
    if (!build(staged, stage.path(), &why))
        return fail(why);
    QFile built(staged);
    if (!built.open(QIODevice::ReadOnly))
        return fail(built.errorString());
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = built.read(piece.data(), piece.size());
        if (n < 0)
            return fail(built.errorString());
        if (n == 0)
            return true;
        if (!sink(piece.constData(), n))
            return false;
    }
}

// The library's names: UTF-8 on Windows, the system's bytes elsewhere.
QByteArray libraryName(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

bool writeTable(const XlsxTable &table, const QString &file, const QString &scratchFolder,
                QString *reason)
{
    CNumbers numbers;
    if (!numbers.ok()) {
        *reason =
            QStringLiteral("нет языковых настроек \"C\" для записи чисел: ") + systemReason(errno);
        return false;
    }
    const QByteArray name8 = libraryName(file);
    QByteArray scratch = libraryName(scratchFolder);
    // A grid's rows, tens of thousands at most: held whole, so that the widths can follow them.
    lxw_workbook_options options{};
    options.tmpdir = scratch.data();
    errno = 0;
    lxw_workbook *book = workbook_new_opt(name8.constData(), &options);
    if (!book) {
        *reason = libraryReason(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
        return false;
    }
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *time = workbook_add_format(book);
    format_set_num_format(time, "dd.mm.yyyy hh:mm");
    QHash<QByteArray, lxw_format *> formats;
    const auto formatOf = [&](const QByteArray &code) -> lxw_format * {
        if (code.isEmpty())
            return nullptr;
        lxw_format *&f = formats[code];
        if (!f) {
            f = workbook_add_format(book);
            format_set_num_format(f, code.constData());
        }
        return f;
    };
    errno = 0;
    lxw_worksheet *ws = workbook_add_worksheet(book, utf8(table.sheet).constData());
    if (!ws) {
        *reason = libraryReason(LXW_ERROR_CREATING_TMPFILE, errno);
        workbook_close(book);
        return false;
    }
    std::vector<int> widths(size_t(table.heads.size()), 8);
    for (int c = 0; c < table.heads.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), utf8(table.heads[c]).constData(), bold);
        widths[size_t(c)] = std::max(widths[size_t(c)], int(table.heads[c].size()) + 2);
    }
    const qint64 excelDayZero = QDate(1899, 12, 30).toJulianDay();
    for (int r = 0; r < table.rows.size(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        const QVector<XlsxCell> &cells = table.rows[r];
        for (int c = 0; c < cells.size() && c < table.heads.size(); ++c) {
            const XlsxCell &cell = cells[c];
            const lxw_col_t col = lxw_col_t(c);
            int width = 0;
            switch (cell.kind) {
            case XlsxCell::Text:
                if (!cell.text.isEmpty())
                    worksheet_write_string(ws, row, col, utf8(cell.text).constData(), nullptr);
                width = int(cell.text.size());
                break;
            case XlsxCell::Number:
                worksheet_write_number(ws, row, col, cell.number, formatOf(cell.format));
                width = 12;
                break;
            case XlsxCell::Time:
                if (cell.time.isValid()) {
                    const double day = double(cell.time.date().toJulianDay() - excelDayZero) +
                                       cell.time.time().msecsSinceStartOfDay() / 86400000.0;
                    worksheet_write_number(ws, row, col, day, time);
                }
                width = 17;
                break;
            }
            widths[size_t(c)] = std::max(widths[size_t(c)], std::min(width + 2, 60));
        }
    }
    worksheet_freeze_panes(ws, 1, 0);
    if (!table.heads.isEmpty())
        worksheet_autofilter(ws, 0, 0, lxw_row_t(std::max<qsizetype>(table.rows.size(), 1)),
                             lxw_col_t(table.heads.size() - 1));
    for (size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    errno = 0;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        *reason = libraryReason(closed, errno);
        return false;
    }
    return true;
}

} // namespace

bool WriteArchiveXlsx(const QByteArray &archive, const XlsxOptions &options, const XlsxSink &sink,
                      QString *reason)
{
    QString why;
    if (!CheckXlsxArchive(archive, options, &why)) {
        if (reason)
            *reason = why;
        return false;
    }
    return buildInScratch(
        [&](const QString &file, const QString &scratch, QString *failed) {
            WorkbookWriter writer(archive, options);
            return writer.write(file, scratch, failed);
        },
        sink, reason);
}

namespace {

// A target that is there and no regular file is refused before the work rather than after it.
bool refusedTarget(const QString &path, QString *reason)
{
    const QFileInfo target(path);
    if (!target.exists() || target.isFile())
        return false;
    if (reason)
        *reason = notRegularFileText();
    return true;
}

} // namespace

bool WriteTableXlsx(const XlsxTable &table, const XlsxSink &sink, QString *reason)
{
    return buildInScratch(
        [&table](const QString &file, const QString &scratch, QString *failed) {
            return writeTable(table, file, scratch, failed);
        },
        sink, reason);
}

bool SaveTableXlsx(const XlsxTable &table, const QString &path, QString *reason)
{
    if (refusedTarget(path, reason))
        return false;
    return SaveFileWith(
        path,
        [&](QIODevice &out, QString *why) {
            return WriteTableXlsx(
                table,
                [&out](const char *data, qsizetype size) { return out.write(data, size) == size; },
                why);
        },
        reason);
}

bool SaveArchiveXlsx(const QByteArray &archive, const XlsxOptions &options, const QString &path,
                     QString *reason)
{
    if (refusedTarget(path, reason))
        return false;
    return SaveFileWith(
        path,
        [&](QIODevice &out, QString *why) {
            return WriteArchiveXlsx(
                archive, options,
                [&out](const char *data, qsizetype size) { return out.write(data, size) == size; },
                why);
        },
        reason);
}

} // namespace tirel
