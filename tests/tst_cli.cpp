// The command-line tool as a shell uses it: help and version on standard output, failed
// writes that fail the command, inputs and outputs that are refused before any harm.
#include "archive/cp1251.h"

#include "archive/shelf.h"
#include "archive/shelfcolumns.h"
#include "fulldisk.h"
#include "shelffixture.h"
#include "shellfixtures.h"
#include "testpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shellfixtures;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs an executable of the build; `stdoutFile` takes its standard output when given.
Run runTool(const QString &tool, const QStringList &args, const QString &stdoutFile = QString(),
            const QString &workDir = QString())
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(tirel::test::buildPath(QStringLiteral("/")) + tool, args);
    Run run;
    // A command that blocks on its input fails here instead of hanging the test.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("(did not end)");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

Run runTirel(const QStringList &args, const QString &stdoutFile = QString())
{
    return runTool(QStringLiteral("tirel"), args, stdoutFile);
}

bool isKind(const QString &path, mode_t kind)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// What a workbook holds, as tests/xlsxdump.py prints it from openpyxl; empty when it could
// not be read.
QStringList dumpWorkbook(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {tirel::test::testDataPath(QStringLiteral("/../xlsxdump.py")), path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// %1 in the arguments stands for the file of the case.
QStringList withPath(QStringList args, const QString &path)
{
    for (QString &a : args)
        a = a.arg(path);
    return args;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void helpAndVersion_data();
    void helpAndVersion();
    void failedStandardOutput_data();
    void failedStandardOutput();
    void inputsThatAreNoArchive_data();
    void inputsThatAreNoArchive();
    void outputsNeverReplaced_data();
    void outputsNeverReplaced();
    void fullDiskKeepsTheEarlierOutput_data();
    void fullDiskKeepsTheEarlierOutput();
    void standardOutputByName_data();
    void standardOutputByName();
    void tableBuildKeepsItsInput_data();
    void tableBuildKeepsItsInput();
    void unreadableTableSaysWhy();
    void exportOneAndMany();
    void listStoredArchivesOneLineEach();
    void listShelf_data();
    void listShelf();
    void listShelfFigures();
    void listShelfJournal_data();
    void listShelfJournal();
    void shelfAgreesWithReport();
    void reportReadableInATerminal();

private:
    QTemporaryDir m_dir;
    QString m_archive; // a kind 3 archive of 40 records
    QString m_table;   // a table file made by tirel table build
};

void TestCli::initTestCase()
{
    // The shelf index of `tirel list` goes to the user's data folder: this test's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    QVERIFY2(QFileInfo::exists(tirel::test::buildPath(QStringLiteral("/tirel"))),
             "build tirel first");
    m_archive = m_dir.filePath(QStringLiteral("a.vlx"));
    QVERIFY(writeFile(m_archive, archive(3, 40)));
    const QString characteristic = m_dir.filePath(QStringLiteral("c.txt"));
    QByteArray text = "17\r\n";
    for (int i = 1; i <= 9; ++i)
        text += QByteArray::number(i) + "\r\n";
    QVERIFY(writeFile(characteristic, text));
    const Run built = runTirel({QStringLiteral("table"), QStringLiteral("build"), characteristic});
    QCOMPARE(built.exitCode, 0);
    m_table = QString::fromLocal8Bit(built.out).trimmed();
    QVERIFY(QFileInfo::exists(m_table));
}

void TestCli::helpAndVersion_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("start"); // a regular expression the output starts with

    QTest::newRow("help report") << "tirel" << QStringList{"help", "report"}
                                 << "usage: tirel report ARCHIVE";
    QTest::newRow("report --help")
        << "tirel" << QStringList{"report", "x.vlx", "--help"} << "usage: tirel report ARCHIVE";
    QTest::newRow("export -h") << "tirel" << QStringList{"export", "-h"} << "usage: tirel export";
    QTest::newRow("help table") << "tirel" << QStringList{"help", "table"}
                                << "usage: tirel table build";
    QTest::newRow("--help") << "tirel" << QStringList{"--help"} << "usage: tirel COMMAND";
    QTest::newRow("tirel --version") << "tirel" << QStringList{"--version"} << "tirel \\d+\\.\\d+";
    QTest::newRow("tirel-gui --version")
        << "tirel-gui" << QStringList{"--version"} << "tirel-gui \\d+\\.\\d+";
    QTest::newRow("tirel-devsim --version")
        << "tirel-devsim" << QStringList{"--version"} << "tirel-devsim \\d+\\.\\d+";
}

void TestCli::helpAndVersion()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QString, start);
    const Run run = runTool(tool, args);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(QRegularExpression(QLatin1Char('^') + start)
                 .match(QString::fromLocal8Bit(run.out))
                 .hasMatch(),
             run.out.constData());
    QVERIFY(run.out.endsWith('\n'));
    QCOMPARE(run.err, QString());
}

void TestCli::failedStandardOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("report") << QStringList{"report", "%1/a.vlx"};
    QTest::newRow("export") << QStringList{"export", "%1/a.vlx"};
    QTest::newRow("list archives") << QStringList{"list", "%1"};
    QTest::newRow("table check") << QStringList{"table", "check", "%1/v17.tbl"};
    QTest::newRow("table build") << QStringList{"table", "build", "%1/c.txt"};
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("help report") << QStringList{"help", "report"};
    QTest::newRow("report --help") << QStringList{"report", "--help"};
    QTest::newRow("--version") << QStringList{"--version"};
}

// The output is small enough to wait in the stream's buffer: the final flush must be checked.
void TestCli::failedStandardOutput()
{
    QFETCH(QStringList, args);
    const Run run = runTirel(withPath(args, m_dir.path()), QStringLiteral("/dev/full"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(FullDisk::reason()), qPrintable(run.err));
}

void TestCli::inputsThatAreNoArchive_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input"); // fifo, sparse or a path
    QTest::addColumn<QString>("message");
    const QString notRegular = QStringLiteral("не обычный файл");
    const QString tooLarge = QStringLiteral("слишком велик");
    for (const char *kind : {"fifo", "sparse"}) {
        const QString message =
            QLatin1String(kind) == QLatin1String("fifo") ? notRegular : tooLarge;
        QTest::addRow("report, %s", kind) << QStringList{"report", "%1"} << kind << message;
        QTest::addRow("export, %s", kind) << QStringList{"export", "%1"} << kind << message;
        QTest::addRow("list archive, %s", kind) << QStringList{"list", "%1"} << kind << message;
        QTest::addRow("list download, %s", kind)
            << QStringList{"list", "%1", "--device-kind", "0xAA", "--speed-index", "3"} << kind
            << message;
        QTest::addRow("table build, %s", kind)
            << QStringList{"table", "build", "%1"} << kind << message;
        // A table file too large is of the wrong format; one that is no file at all cannot
        // be read, and the reason says why.
        QTest::addRow("table check, %s", kind)
            << QStringList{"table", "check", "%1"} << kind
            << (message == notRegular ? notRegular : QStringLiteral("Неверный формат"));
    }
    QTest::newRow("report, /dev/zero") << QStringList{"report", "%1"} << "/dev/zero" << notRegular;
    QTest::newRow("list download, empty file")
        << QStringList{"list", "%1", "--device-kind", "0xAB", "--speed-index", "2"} << "empty"
        << QStringLiteral("в нём нет архивов");
    QTest::newRow("export, folder") << QStringList{"export", "%1", "-o", "%1.csv"} << "/tmp"
                                    << QStringLiteral("no .vlx archives");
    // The shelf names what it cannot read, as the plain listing does.
    for (const char *output : {"", "--xlsx"}) {
        QStringList args{"list", "%1", "--figures"};
        if (*output)
            args << output << "/dev/null";
        QTest::addRow("list shelf%s%s, missing file", *output ? " " : "", output)
            << args << "/nonexistent/missing.vlx"
            << QStringLiteral("cannot read /nonexistent/missing.vlx");
        // A folder on a share that is gone is no misuse of the command.
        QTest::addRow("list shelf%s%s, missing folder", *output ? " " : "", output)
            << args << "/nonexistent/share" << QStringLiteral("cannot read /nonexistent/share");
    }
}

// A FIFO would block the command in open, /dev/zero or a sparse file would be read until
// memory runs out: each is refused at once.
void TestCli::inputsThatAreNoArchive()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString path = input;
    if (input == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("fifo.vlx"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (input == QLatin1String("sparse")) {
        path = dir.filePath(QStringLiteral("sparse.vlx"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(17 * 1024 * 1024));
    } else if (input == QLatin1String("empty")) {
        path = dir.filePath(QStringLiteral("bigtmp.dat"));
        QVERIFY(writeFile(path, QByteArray()));
    } else if (input == QLatin1String("/tmp")) {
        // A folder with no archive in it.
        path = dir.filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(path));
    }
    const Run run = runTirel(withPath(args, path));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QByteArray());
}

void TestCli::outputsNeverReplaced_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    for (const char *command : {"report", "export", "list"}) {
        for (const char *target : {"/dev/null", "fifo", "folder", "input", "input by link"}) {
            // For export a folder is where the CSV goes (exportOneAndMany).
            if (qstrcmp(command, "export") == 0 && qstrcmp(target, "folder") == 0)
                continue;
            QTest::addRow("%s onto %s", command, target) << command << target;
        }
    }
}

void TestCli::outputsNeverReplaced()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.vlx"));
    const QByteArray content = archive(1, 10);
    QVERIFY(writeFile(input, content));
    QString output = target;
    mode_t kind = S_IFCHR;
    if (target == QLatin1String("fifo")) {
        output = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        kind = S_IFIFO;
    } else if (target == QLatin1String("folder")) {
        output = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(output));
        kind = S_IFDIR;
    } else if (target == QLatin1String("input")) {
        output = dir.filePath(QStringLiteral("./sub/../in.vlx"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
        kind = S_IFREG;
    } else if (target == QLatin1String("input by link")) {
        output = dir.filePath(QStringLiteral("same.txt"));
        QCOMPARE(
            ::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()), 0);
        kind = S_IFREG;
    }
    // The shelf's register workbook is named by its option.
    const Run run = runTirel(
        {command, input,
         command == QLatin1String("list") ? QStringLiteral("--xlsx") : QStringLiteral("-o"),
         output});
    // A device is written where it stands, as a shell's redirection would; the rest refused.
    QCOMPARE(run.exitCode, target == QLatin1String("/dev/null") ? 0 : 1);
    QCOMPARE(run.err.isEmpty(), target == QLatin1String("/dev/null"));
    QVERIFY(isKind(output, kind));
    QCOMPARE(readFile(input), content);
}

void TestCli::fullDiskKeepsTheEarlierOutput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("records");
    // A small output fails only at the final flush, a large one in the middle: both say why.
    for (const char *command : {"report", "export"}) {
        QTest::addRow("%s, small", command) << command << 40;
        QTest::addRow("%s, large", command) << command << 6000;
    }
}

void TestCli::fullDiskKeepsTheEarlierOutput()
{
    QFETCH(QString, command);
    QFETCH(int, records);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP("a small tmpfs needs root");
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.vlx"));
    QVERIFY(writeFile(input, archive(3, records)));
    const QString output = disk.filePath(QStringLiteral("out"));
    const QByteArray earlier(6502, 'e');
    QVERIFY(writeFile(output, earlier));
    QVERIFY(disk.fill());
    const Run run = runTirel({command, input, QStringLiteral("-o"), output});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains(output + QStringLiteral(": \"") + FullDisk::reason() + QLatin1Char('"')),
        qPrintable(run.err));
    QCOMPARE(readFile(output), earlier);
    QCOMPARE(disk.entries(), QStringList{QStringLiteral("out")});
}

void TestCli::standardOutputByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("-") << "-";
    QTest::newRow("/dev/stdout") << "/dev/stdout";
}

// `-o -` and `-o /dev/stdout` write to standard output where it stands: appended to a log
// that a shell opened with >>, never replacing it by a file of their own.
void TestCli::standardOutputByName()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("app.log"));
    QVERIFY(writeFile(log, "earlier lines\n"));
    QProcess p;
    p.setStandardOutputFile(log, QIODevice::Append);
    p.start(tirel::test::buildPath(QStringLiteral("/tirel")),
            {QStringLiteral("report"), m_archive, QStringLiteral("-o"), name});
    QVERIFY(p.waitForFinished(15000));
    QCOMPARE(p.exitCode(), 0);
    const Run alone = runTirel({QStringLiteral("report"), m_archive});
    QCOMPARE(alone.exitCode, 0);
    QCOMPARE(readFile(log), QByteArray("earlier lines\n") + alone.out);
}

void TestCli::tableBuildKeepsItsInput_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::newRow("the characteristic file named as its table") << false;
    QTest::newRow("a link named as its table") << true;
}

// A characteristic file that already bears its table's name would be replaced by the table.
void TestCli::tableBuildKeepsItsInput()
{
    QFETCH(bool, byLink);
    QTemporaryDir dir;
    QByteArray text = "17\r\n";
    for (int i = 1; i <= 9; ++i)
        text += QByteArray::number(i) + "\r\n";
    const QString table = dir.filePath(QStringLiteral("v17.tbl"));
    QString input = table;
    if (byLink) {
        input = dir.filePath(QStringLiteral("c.txt"));
        QVERIFY(writeFile(input, text));
        QVERIFY(QFile::link(input, table));
    } else {
        QVERIFY(writeFile(table, text));
    }
    const Run run = runTirel({QStringLiteral("table"), QStringLiteral("build"), input});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("входной файл")), qPrintable(run.err));
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(readFile(input), text);
    QCOMPARE(QFileInfo(table).isSymLink(), byLink);
}

// A table file the user may not read is no format error: the system says why.
void TestCli::unreadableTableSaysWhy()
{
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString path = dir.filePath(QStringLiteral("big.tbl"));
    QVERIFY(writeFile(path, QByteArray(80, 'x'))); // of the wrong size too, were it read
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    QString program = tirel::test::buildPath(QStringLiteral("/tirel"));
    QStringList args = {QStringLiteral("table"), QStringLiteral("check"), path};
    if (::geteuid() == 0) {
        // Root reads anything: check as an ordinary user.
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args;
        program = QStringLiteral("setpriv");
    }
    QProcess p;
    p.start(program, args);
    QVERIFY(p.waitForFinished(15000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(QString::fromLocal8Bit(std::strerror(EACCES))), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("Неверный формат")), qPrintable(err));
}

void TestCli::exportOneAndMany()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    QVERIFY(QDir().mkpath(in));
    QVERIFY(writeFile(in + QStringLiteral("/01.vlx"), archive(1, 3)));
    QVERIFY(writeFile(in + QStringLiteral("/02.VLX"), archive(2, 2)));
    QVERIFY(writeFile(in + QStringLiteral("/03.vlx"), archive(1, 3, 0x00))); // day 0: no date
    QVERIFY(writeFile(in + QStringLiteral("/notes.txt"), "not an archive"));
    // Kind 1 keeps no year: the file written in June 2026 places its 05.03 start in 2026.
    QFile first(in + QStringLiteral("/01.vlx"));
    QVERIFY(first.open(QIODevice::ReadWrite));
    QVERIFY(first.setFileTime(QDateTime(QDate(2026, 6, 1), QTime(12, 0)),
                              QFileDevice::FileModificationTime));
    first.close();

    // One archive: standard output and -o carry the same bytes.
    const Run toStdout = runTirel({QStringLiteral("export"), in + QStringLiteral("/01.vlx")});
    QCOMPARE(toStdout.exitCode, 0);
    QVERIFY2(toStdout.out.startsWith(
                 "n,time (start year 2026 assumed),flow,unit,state\r\n1,2026-03-05 14:30:00,"),
             toStdout.out.constData());
    QCOMPARE(toStdout.out.count("\r\n"), 4);
    const QString one = dir.filePath(QStringLiteral("one.csv"));
    QCOMPARE(runTirel({QStringLiteral("export"), in + QStringLiteral("/01.vlx"),
                       QStringLiteral("-o"), one})
                 .exitCode,
             0);
    QCOMPARE(readFile(one), toStdout.out);

    // An archive with no valid start gives the error and no file, not even an empty one.
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    const Run failed = runTirel(
        {QStringLiteral("export"), in + QStringLiteral("/03.vlx"), QStringLiteral("-o"), bad});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains(QStringLiteral("is not a valid date")), qPrintable(failed.err));
    QVERIFY(!QFileInfo::exists(bad));

    // A folder: one CSV per archive under its base name, each path printed; the bad one
    // fails the command but not the others.
    const QString out = dir.filePath(QStringLiteral("csv"));
    const Run many = runTirel(
        {QStringLiteral("export"), in, QStringLiteral("-o"), out, QStringLiteral("--excel")});
    QCOMPARE(many.exitCode, 1);
    QCOMPARE(QString::fromLocal8Bit(many.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{out + QStringLiteral("/01.csv"), out + QStringLiteral("/02.csv")}));
    QCOMPARE(QDir(out).entryList(QDir::Files), (QStringList{"01.csv", "02.csv"}));
    QVERIFY(
        readFile(out + QStringLiteral("/02.csv")).startsWith("\xEF\xBB\xBFn;time (start year "));

    // Two archives of one base name: the second does not overwrite the first one's CSV.
    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(writeFile(other + QStringLiteral("/01.vlx"), archive(3, 5)));
    const QString twice = dir.filePath(QStringLiteral("twice"));
    const Run clash = runTirel({QStringLiteral("export"), in + QStringLiteral("/01.vlx"),
                                other + QStringLiteral("/01.vlx"), QStringLiteral("-o"), twice});
    QCOMPARE(clash.exitCode, 1);
    QVERIFY2(clash.err.contains(other + QStringLiteral("/01.vlx")), qPrintable(clash.err));
    QCOMPARE(readFile(twice + QStringLiteral("/01.csv")), toStdout.out);
}

void TestCli::listStoredArchivesOneLineEach()
{
    QTemporaryDir dir;
    // The diameter of a kind 2 header is six raw bytes: a tab and a line end among them.
    QByteArray wild = archive(2, 2);
    wild.replace(18, 6, QByteArray("1\t2\n3\r", 6));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.vlx")), archive(1, 2)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("b.vlx")), wild));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("c.vlx")), "short"));
    const Run run = runTirel({QStringLiteral("list"), dir.path()});
    QCOMPARE(run.exitCode, 1); // c.vlx is no archive
    QVERIFY2(run.err.contains(QStringLiteral("c.vlx")), qPrintable(run.err));
    const QStringList lines =
        QString::fromLocal8Bit(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines)
        QCOMPARE(line.split(QLatin1Char('\t')).size(), 9);
    QVERIFY(lines[0].startsWith(dir.filePath(QStringLiteral("a.vlx")) + QLatin1Char('\t')));
    QVERIFY2(lines[1].contains(QStringLiteral("1 2 3")), qPrintable(lines[1]));
    QVERIFY(!lines[1].contains(QLatin1Char('\r')));
}

void TestCli::listShelf_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("objectNumber");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("duplicatesOnly");

    QTest::newRow("figures") << QStringList{"--figures"} << -1 << QDate() << QDate() << false;
    QTest::newRow("duplicates") << QStringList{"--duplicates"} << -1 << QDate() << QDate() << true;
    QTest::newRow("object") << QStringList{"--object", "%1"} << 0 << QDate() << QDate() << false;
    QTest::newRow("from, ISO") << QStringList{"--from", "2026-01-01"} << -1 << QDate(2026, 1, 1)
                               << QDate() << false;
    QTest::newRow("to, Russian order")
        << QStringList{"--to", "30.06.2026"} << -1 << QDate() << QDate(2026, 6, 30) << false;
    QTest::newRow("all at once") << QStringList{"--from", "2025-01-01", "--to", "2026-12-31",
                                                "--duplicates"}
                                 << -1 << QDate(2025, 1, 1) << QDate(2026, 12, 31) << true;
}

// The shelf as the command lists it: the rows the shelf's own filter keeps, in path order,
// each with its figures.
void TestCli::listShelf()
{
    QFETCH(QStringList, options);
    QFETCH(int, objectNumber);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, duplicatesOnly);
    QTemporaryDir dir;
    const shelffixture::Shelf shelf = shelffixture::makeShelf(dir.path());
    tirel::ShelfScanOptions scanOptions;
    scanOptions.decimalSeparator = tirel::operatorDecimalSeparator();
    const tirel::ShelfScan scan = tirel::ScanShelf({dir.path()}, scanOptions);
    tirel::ShelfFilter filter;
    filter.from = from;
    filter.to = to;
    filter.duplicatesOnly = duplicatesOnly;
    // The object case takes the number of an archive of the shelf.
    if (objectNumber == 0) {
        for (const tirel::ShelfRow &row : scan.rows)
            if (row.objectNumber > 0)
                filter.objectNumber = row.objectNumber;
        QVERIFY(filter.objectNumber > 0);
        options = withPath(options, QString::number(filter.objectNumber));
    }
    QStringList expected;
    for (const tirel::ShelfRow &row : scan.rows)
        if (tirel::ShelfRowMatches(row, filter))
            expected << row.entry.path;
    QVERIFY(!expected.isEmpty());

    // Twice: the second run takes what it knows from the index.
    for (int run = 0; run < 2; ++run) {
        const Run listed = runTirel(QStringList{QStringLiteral("list"), dir.path()} + options);
        QCOMPARE(listed.exitCode, 0);
        QStringList paths;
        for (const QString &line :
             QString::fromLocal8Bit(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            QCOMPARE(cells.size(), 18);
            paths << cells[0];
            const tirel::ShelfRow *row = nullptr;
            for (const tirel::ShelfRow &r : scan.rows)
                if (r.entry.path == cells[0])
                    row = &r;
            QVERIFY(row);
            QCOMPARE(cells.mid(9, 6), tirel::ShelfFigureTexts(*row, QLatin1Char('.')));
            QCOMPARE(cells[15], QString::fromLatin1(row->entry.hash.toHex()));
            QCOMPARE(cells[16], row->original);
            QCOMPARE(cells[17], row->entry.reason);
        }
        QCOMPARE(paths, expected);
    }
    QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("data/tirel/shelf.index"))));
}

// The figures of an archive whose flows are known: 0, 1.25, ... 10 with two marks, 60 s, м3/ч.
void TestCli::listShelfFigures()
{
    QTemporaryDir dir;
    QVERIFY(shelffixture::put(dir.filePath(QStringLiteral("a.vlx")), archive(3, 10)));
    QVERIFY(
        shelffixture::put(dir.filePath(QStringLiteral("b/cut.vlx")), archive(3, 10).chopped(1)));
    const Run run = runTirel({QStringLiteral("list"), dir.path(), QStringLiteral("--figures")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines =
        QString::fromLocal8Bit(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList good = lines[0].split(QLatin1Char('\t'));
    QCOMPARE(good.mid(9, 6),
             (QStringList{"10", "0.00", "10.00", "5.00", "0.667", "2025-03-05 14:30:00"}));
    const QStringList cut = lines[1].split(QLatin1Char('\t'));
    QCOMPARE(cut.mid(9, 6), (QStringList{"", "", "", "", "", "2025-03-05 14:30:00"}));
    QVERIFY2(cut[17].contains(QStringLiteral("посреди записи")), qPrintable(cut[17]));
}

void TestCli::listShelfJournal_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C.UTF-8";
    // The operators' settings: the workbook's numbers must not take their decimal comma.
    QTest::newRow("Russian settings") << "ru_RU.UTF-8";
}

// `tirel list --xlsx`: the rows the options keep, in path order, as the register workbook the
// window saves: every column of the grid under its title, the figures as numbers, the start
// with its year as a time.
void TestCli::listShelfJournal()
{
    QFETCH(QString, locale);
    QTemporaryDir dir, out;
    shelffixture::makeShelf(dir.path());
    const tirel::ShelfScan scan = tirel::ScanShelf({dir.path()}, tirel::ShelfScanOptions());
    tirel::ShelfFilter filter;
    filter.from = QDate(2026, 1, 1);
    QVector<const tirel::ShelfRow *> expected;
    for (const tirel::ShelfRow &row : scan.rows)
        if (tirel::ShelfRowMatches(row, filter))
            expected << &row;
    QVERIFY(expected.size() > 2 && expected.size() < scan.rows.size());

    const QString book = out.filePath(QStringLiteral("журнал.xlsx"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    p.setProcessEnvironment(env);
    p.start(tirel::test::buildPath(QStringLiteral("/tirel")),
            {QStringLiteral("list"), dir.path(), QStringLiteral("--from"),
             QStringLiteral("2026-01-01"), QStringLiteral("--xlsx"), book});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(p.readAllStandardOutput(), QByteArray());

    const QStringList lines = dumpWorkbook(book);
    QVERIFY2(!lines.isEmpty(), "openpyxl cannot read the workbook");
    const QString sheet = QStringLiteral("Журнал регистраций");
    QVERIFY(lines.contains(QStringLiteral("sheet %1 worksheet").arg(sheet)));
    const auto ref = [](int column, int row) {
        return QStringLiteral("%1%2").arg(QChar(QLatin1Char('A' + column))).arg(row);
    };
    // The cell's line without its sheet and place; empty for an empty cell.
    const auto cell = [&](int column, int row) {
        const QString prefix = QStringLiteral("%1!%2 ").arg(sheet, ref(column, row));
        for (const QString &line : lines)
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return QString();
    };
    const auto number = [&](int column, int row) {
        const QString line = cell(column, row);
        return line.startsWith(QLatin1String("n "))
                   ? line.section(QLatin1Char(' '), 1, 1).toDouble()
                   : qQNaN();
    };
    QVERIFY(cell(tirel::ShelfColumns::Records, 1) == QStringLiteral("s 'Записей' bold"));
    for (int column = 0; column < tirel::ShelfColumns::ColumnCount; ++column)
        QCOMPARE(cell(column, 1),
                 QStringLiteral("s '%1' bold").arg(tirel::ShelfColumnHead(column)));
    QCOMPARE(cell(tirel::ShelfColumns::ColumnCount, 1), QString());

    QStringList files, wanted;
    for (int r = 2; !cell(tirel::ShelfColumns::File, r).isEmpty(); ++r)
        files << cell(tirel::ShelfColumns::File, r) + cell(tirel::ShelfColumns::Folder, r);
    for (const tirel::ShelfRow *row : std::as_const(expected))
        wanted << QStringLiteral("s '%1's '%2'").arg(row->file, row->folder);
    QCOMPARE(files, wanted);
    for (int r = 0; r < expected.size(); ++r) {
        const tirel::ShelfRow &row = *expected[r];
        const tirel::ArchiveFigures &f = row.entry.figures;
        QCOMPARE(cell(tirel::ShelfColumns::StartDate, r + 2),
                 QStringLiteral("d %1 'dd.mm.yyyy hh:mm'")
                     .arg(row.start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        if (!row.good()) {
            QCOMPARE(cell(tirel::ShelfColumns::Records, r + 2), QString());
            continue;
        }
        QCOMPARE(cell(tirel::ShelfColumns::Records, r + 2),
                 QStringLiteral("n %1.0 '0'").arg(f.records));
        QVERIFY(cell(tirel::ShelfColumns::RecordsVolume, r + 2).endsWith(QLatin1String("'0.000'")));
        QVERIFY(qFuzzyCompare(1 + number(tirel::ShelfColumns::RecordsVolume, r + 2), 1 + f.volume));
        if (f.values > 0)
            QVERIFY(qFuzzyCompare(number(tirel::ShelfColumns::MaxFlowFigure, r + 2), f.max));
    }
}

// The shelf's row of each archive of the fixture says what `tirel report` of the file says:
// the eight header texts, the number of records, the smallest and largest flow (as the report
// writes them, to the archive's decimals) and the volume of the records, which from the
// report's rounded values lies within half a last decimal a record of the shelf's.
void TestCli::shelfAgreesWithReport()
{
    QTemporaryDir dir;
    shelffixture::makeShelf(dir.path());
    tirel::ShelfScanOptions options;
    options.decimalSeparator = tirel::operatorDecimalSeparator(); // as the report's texts
    const tirel::ShelfScan scan = tirel::ScanShelf({dir.path()}, options);
    // Seconds of one unit of flow per unit of volume, by the report's flow unit.
    const QHash<QString, double> divisors = {{QStringLiteral("м3/ч"), 3600},
                                             {QStringLiteral("м3/c"), 1},
                                             {QStringLiteral("л/с"), 1000},
                                             {QStringLiteral("л/c"), 1000},
                                             {QStringLiteral("м3/сут"), 86400}};
    int compared = 0;
    for (const tirel::ShelfRow &row : scan.rows) {
        const QString path = row.entry.path;
        const Run report = runTirel({QStringLiteral("report"), path});
        // What the report refuses, the shelf holds for no archive.
        if (report.exitCode != 0) {
            QVERIFY2(row.entry.problem == tirel::ShelfProblem::Foreign, qPrintable(path));
            continue;
        }
        QStringList lines = tirel::fromCp1251(report.out).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeLast(), QString());
        QVERIFY2(lines.size() >= 9 && lines[8] == QString(72, QLatin1Char('_')), qPrintable(path));
        const tirel::HeaderTexts &t = row.texts;
        const QStringList texts = {t.ObjectText,  t.StartText,  t.DurationText, t.PeriodText,
                                   t.MaxFlowText, t.LiquidText, t.DiameterText, t.VolumeText};
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(lines[i].mid(55), texts[i]);
        if (!row.good())
            continue;

        // The record lines: time (14 characters), value, unit.
        const QStringList records = lines.mid(9);
        const tirel::ArchiveFigures &f = row.entry.figures;
        QCOMPARE(qint64(records.size()), f.records);
        QVERIFY(records.size() >= 2);
        const auto timeOf = [](const QString &line) {
            return QDateTime::fromString(QStringLiteral("2000.") + line.left(14),
                                         QStringLiteral("yyyy.dd.MM hh:mm:ss"));
        };
        QDateTime first = timeOf(records[0]), second = timeOf(records[1]);
        if (second < first) // into the next year
            second = second.addYears(1);
        const qint64 period = first.secsTo(second);
        double sum = 0;
        int values = 0, decimals = 0;
        QString low, high;
        double lowest = 0, highest = 0;
        for (const QString &line : records) {
            const QString value = line.mid(14).simplified().section(QLatin1Char(' '), 0, 0);
            QCOMPARE(line.mid(14).simplified().section(QLatin1Char(' '), 1), row.flowUnit);
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                continue;
            decimals = value.contains(QLatin1Char('.'))
                           ? int(value.section(QLatin1Char('.'), 1).size())
                           : 0;
            if (values == 0 || v < lowest)
                lowest = v, low = value;
            if (values == 0 || v > highest)
                highest = v, high = value;
            sum += v;
            ++values;
        }
        const QStringList figures = tirel::ShelfFigureTexts(row, QLatin1Char('.'));
        QCOMPARE(low, figures[1]);
        QCOMPARE(high, figures[2]);
        QVERIFY2(divisors.contains(row.flowUnit), qPrintable(row.flowUnit));
        const double divisor = divisors[row.flowUnit];
        const double slack = values * 0.5 * std::pow(10.0, -decimals) * double(period) / divisor;
        QVERIFY2(std::abs(sum * double(period) / divisor - f.volume) <= slack + 1e-9 * f.volume,
                 qPrintable(QStringLiteral("%1: %2 from the report, %3 on the shelf")
                                .arg(path)
                                .arg(sum * double(period) / divisor)
                                .arg(f.volume)));
        ++compared;
    }
    QVERIFY(compared >= 30);
}

// In a terminal the report reads as text of the terminal's encoding; redirected, it stays the
// saved file's Windows-1251 bytes (checked against the golden files elsewhere).
void TestCli::reportReadableInATerminal()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(slave);
    p.start(tirel::test::buildPath(QStringLiteral("/tirel")),
            {QStringLiteral("report"), m_archive});
    QVERIFY(p.waitForFinished(15000));
    QCOMPARE(p.exitCode(), 0);
    QByteArray shown;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    ::close(master);
    QVERIFY2(shown.contains(QStringLiteral("Начало регистрации").toUtf8()), shown.left(200));
    QVERIFY(!shown.contains(tirel::toCp1251(QStringLiteral("Начало"))));
    // The terminal itself turns each line end into CR LF; the report adds no CR of its own.
    QVERIFY(!shown.contains("\r\r\n"));
    QCOMPARE(shown.count("\r\n"), 9 + 40);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
