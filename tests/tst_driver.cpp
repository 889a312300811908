/*
 * Checks how the window starts the separate driver program and shows what it reports. Messages are
 * first handed straight to MessageReceiver, then taken through the frame reader, and at last sent
 * by the built driver after a click on the read button. Other tests pin which folder's driver is
 * taken, when a start is refused and what the box then says. On Unix the local socket on which the
 * messages arrive is tested too, for its place, its name and its removal. Each test runs in a
 * temporary folder made current by init, with a runtime folder of its own, so a Window has to be
 * built after init.
 */
#include "app/mainform.h"
#include "protocol/driver.h"
#include "protocol/driverframe.h"
#include "scriptedprompts.h"
#include "testpaths.h"
#include "ui/driverendpoint.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <aclapi.h>
#endif

using namespace tirel;

class TestDriver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void messages_data();
    void messages();
    void startFailures_data();
    void startFailures();
    void classifiesFailedStart_data();
    void classifiesFailedStart();
    void frameReaderSplitsAndRefuses();
    void endToEnd_data();
    void endToEnd();
    void searchOrder_data();
    void searchOrder();
#ifdef Q_OS_WIN
    void driverInFolderEveryoneMayWriteRefused();
#endif
#ifdef Q_OS_UNIX
    void plantedDriverRefused_data();
    void plantedDriverRefused();
    // The driver's socket endpoint; on Windows the driver reports by WM_COPYDATA instead.
    void noEndpointStartsNothing();
    void endpointIsPrivate_data();
    void endpointIsPrivate();
    void endpointNeverTakesAName();
    void endpointGoesWithTheProgram_data();
    void endpointGoesWithTheProgram();
#endif

private:
    // The members are built in this order and destroyed in reverse: app and form are made from the
    // ones above them, so the order must stay.
    struct Window {
        LinkState link;
        AppState app{link};
        ScriptedPrompts prompts;
        TMainForm form{app, link, prompts};
        // The driver is looked for beside the program too: here an empty folder unless a
        // test puts one there (the test's own folder holds the built driver).
        Window() { app.ProgramDir = app.workPath(QStringLiteral("program")); }
    };

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDir;
};

void TestDriver::init()
{
    m_startDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Settings left in the caller's environment or by an earlier test would change what the driver
    // sends.
    qunsetenv("LORTDRIVER_SCRIPT");
    qunsetenv("LORTDRIVER_DELAY_MS");
    // Each test has a runtime folder of its own, made by Qt as it makes the user's.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("run"))));
}

// The temporary folder must not be current when it is deleted: Windows refuses to remove a folder
// that a process is working in.
void TestDriver::cleanup()
{
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

void TestDriver::messages_data()
{
    // Kind 1 carries a status code as text, kind 6 a percentage; other kinds change nothing.
    QTest::addColumn<quint64>("kind");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("gauge"); // -1: hidden

    // The same text that messages() puts in the panel first; a row that expects it says that the
    // message was ignored.
    const QString before = QStringLiteral("до сообщения");
    // The length is given because a plain "\0" would make an empty array; this is the closing zero
    // byte of a C string.
    const QByteArray zero("\0", 1);
    QTest::newRow("status 0") << quint64(1) << 2u << QByteArray("0") + zero
                              << QStringLiteral("установлено соединение с ЛОРТ") << -1;
    QTest::newRow("status 3") << quint64(1) << 2u << QByteArray("3") + zero
                              << QStringLiteral("нет архивных данных") << -1;
    QTest::newRow("status 4") << quint64(1) << 2u << QByteArray("4") + zero
                              << QStringLiteral("принятые данные искажены") << -1;
    QTest::newRow("status 5") << quint64(1) << 2u << QByteArray("5") + zero
                              << QStringLiteral("архивы ЛОРТ считаны") << -1;
    QTest::newRow("status 9 is ignored")
        << quint64(1) << 2u << QByteArray("9") + zero << before << -1;
    QTest::newRow("negative code") << quint64(1) << 3u << QByteArray("-1") + zero << before << -1;
    QTest::newRow("text is no number")
        << quint64(1) << 4u << QByteArray("abc") + zero << before << -1;
    QTest::newRow("empty text") << quint64(1) << 1u << zero << before << -1;
    // Without a zero byte the text ends at the declared size.
    QTest::newRow("unterminated text") << quint64(1) << 1u << QByteArray("2")
                                       << QStringLiteral("соединение с ЛОРТ разорвалось") << -1;
    // "35" would be ignored; the declared size cuts it to "3".
    QTest::newRow("text cut at the declared size") << quint64(1) << 1u << QByteArray("35") + zero
                                                   << QStringLiteral("нет архивных данных") << -1;
    // The text stops at the zero byte although the size says 4: read as "1" and not as "19".
    QTest::newRow("text ends at its zero byte")
        << quint64(1) << 4u << QByteArray("1") + zero + "9"
        << QStringLiteral("соединение с ЛОРТ не установлено") << -1;
    // The size claims 100 bytes and one came: only that one may be read.
    QTest::newRow("size beyond the bytes that came")
        << quint64(1) << 100u << QByteArray("4") << QStringLiteral("принятые данные искажены")
        << -1;
    // The percentage travels in the size field; the content of the block plays no part.
    QTest::newRow("progress 50") << quint64(6) << 50u << QByteArray(50, '\0') << before << 50;
    // 0 is a value to show, so the gauge appears; only -1 in this column means hidden.
    QTest::newRow("progress 0 without block") << quint64(6) << 0u << QByteArray() << before << 0;
    QTest::newRow("progress clamped") << quint64(6) << 250u << QByteArray() << before << 100;
    QTest::newRow("other kind") << quint64(2) << 2u << QByteArray("3") + zero << before << -1;
    // Cut to 32 bits this kind would be 1 and the "3" would be shown; the whole 64 bits have to be
    // compared.
    QTest::newRow("kind beyond 32 bits")
        << (quint64(1) << 32 | 1u) << 2u << QByteArray("3") + zero << before << -1;
}

void TestDriver::messages()
{
    QFETCH(quint64, kind);
    QFETCH(quint32, size);
    QFETCH(QByteArray, data);
    QFETCH(QString, status);
    QFETCH(int, gauge);

    Window w;
    w.form.PanelMsg->setText(QStringLiteral("до сообщения"));
    // Called directly, so neither a driver nor an endpoint is involved.
    w.form.MessageReceiver(kind, size, data);
    QCOMPARE(w.form.PanelMsg->text(), status);
    // The form is never shown, so isVisible would be false in every row; isVisibleTo tells whether
    // the gauge would appear along with the form.
    QCOMPARE(w.form.Gauge->isVisibleTo(&w.form), gauge >= 0);
    if (gauge >= 0)
        QCOMPARE(w.form.Gauge->value(), gauge);
    QVERIFY(w.prompts.shown.isEmpty());
}

void TestDriver::startFailures_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no program at all
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("text");

    QTest::newRow("missing") << QByteArray() << false
                             << QStringLiteral("программа-драйвер не найдена");
    // The file is there but lacks the execute permission, so the text differs from that for a
    // missing driver.
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\n") << false
                                    << QStringLiteral("некорректный вызов программы-драйвера");
    // Passes the permission check, but a single byte is no program, so the start itself fails.
    QTest::newRow("not a program")
        << QByteArray("\x7f") << true << QStringLiteral("некорректный вызов программы-драйвера");
}

void TestDriver::startFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QFETCH(QString, text);

#ifdef Q_OS_WIN
    if (!content.isEmpty() && !executable)
        QSKIP("Windows has no execute permission: a file named .exe is started as a program");
#endif
    Window w;
    if (!content.isEmpty()) {
        QFile program(driverProgramPath(w.app.workDir()));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(content);
        program.close();
        // Only the owner gets any rights, so the box seen is about the start and not about other
        // users who may change the file.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        QVERIFY(program.setPermissions(permissions));
    }
    w.form.PanelMsg->setText(QStringLiteral("прежний текст"));
    w.form.btnReadLORTClick();
    QCOMPARE(w.prompts.shown.size(), 1);
    QCOMPARE(w.prompts.shown.at(0).kind, QStringLiteral("errorCaptioned"));
    QCOMPARE(w.prompts.shown.at(0).caption, QStringLiteral("Ошибка"));
    QCOMPARE(w.prompts.shown.at(0).text, text);
    // The old status goes even when the start fails; the reason is in the box alone.
    QVERIFY(w.form.PanelMsg->text().isEmpty());
}

void TestDriver::classifiesFailedStart_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("runnable");
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<int>("start");

    // A start that succeeded wins over whatever error number is left behind.
    QTest::newRow("started") << true << true << true << ENOMEM << int(DriverStart::Started);
    QTest::newRow("missing") << false << false << false << ENOENT << int(DriverStart::NotFound);
    // ENOMEM and EAGAIN both mean that the system lacks resources for now, which says nothing
    // against the file.
    QTest::newRow("no memory") << true << true << false << ENOMEM << int(DriverStart::NoResources);
    QTest::newRow("no process slot")
        << true << true << false << EAGAIN << int(DriverStart::NoResources);
    QTest::newRow("bad format") << true << true << false << ENOEXEC << int(DriverStart::BadCall);
    // The missing permission decides here; there is no error number to go by.
    QTest::newRow("not runnable") << true << false << false << 0 << int(DriverStart::BadCall);
}

// The decision is a function of plain values, so causes such as a lack of memory can be tested
// without bringing them about.
void TestDriver::classifiesFailedStart()
{
    QFETCH(bool, exists);
    QFETCH(bool, runnable);
    QFETCH(bool, started);
    QFETCH(int, errorNumber);
    QFETCH(int, start);
    QCOMPARE(int(classifyDriverStart(exists, runnable, started, errorNumber)), start);
}

void TestDriver::frameReaderSplitsAndRefuses()
{
    // Three frames in a row: one with its data, one that declares 5 bytes but is given none, and
    // one whose kind needs more than 32 bits.
    const QByteArray stream = encodeDriverFrame(1, 2, QByteArray("3\0", 2)) +
                              encodeDriverFrame(6, 5, QByteArray()) +
                              encodeDriverFrame(quint64(1) << 40, 0, QByteArray());
    DriverFrameReader reader;
    QList<DriverFrame> frames;
    for (char c : stream) { // the worst split: one byte at a time
        QVERIFY(reader.append(QByteArray(1, c)));
        // Drained after each byte, so a frame handed out too early would show as a wrong count or
        // wrong data.
        while (auto frame = reader.next())
            frames << *frame;
    }
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.at(0).kind, quint64(1));
    QCOMPARE(frames.at(0).data, QByteArray("3\0", 2));
    QCOMPARE(frames.at(1).size, 5u);
    // The declared size holds: the data that was not given comes out as five zero bytes.
    QCOMPARE(frames.at(1).data, QByteArray(5, '\0'));
    QCOMPARE(frames.at(2).kind, quint64(1) << 40);

    QByteArray header = encodeDriverFrame(1, 0, QByteArray());
    // The size lies at byte 8, little-endian. One above the limit must be refused as soon as the
    // header is in, before any data is waited for.
    qToLittleEndian<quint32>(DriverFrameMaxData + 1, header.data() + 8);
    DriverFrameReader refusing;
    QVERIFY(!refusing.append(header));
    QVERIFY(!refusing.next());
}

void TestDriver::endToEnd_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("gauge"); // -1: hidden

    QTest::newRow("a whole run") << QString() << QStringLiteral("архивы ЛОРТ считаны") << -1;
    // The script ends on progress with no status after it, so the gauge stays up at 50.
    QTest::newRow("progress shown while running")
        << QStringLiteral("s0,p10,p50") << QStringLiteral("установлено соединение с ЛОРТ") << 50;
    // s3 is shown, s9 and sabc are ignored, r2:2:0 is of another kind, and r1:1:15 is cut to "1"
    // by its size of 1, which gives the final text.
    QTest::newRow("odd messages ignored")
        << QStringLiteral("s3,s9,sabc,r2:2:0,r1:1:15")
        << QStringLiteral("соединение с ЛОРТ не установлено") << -1;
}

void TestDriver::endToEnd()
{
    QFETCH(QString, script);
    QFETCH(QString, status);
    QFETCH(int, gauge);

    const QString built = tirel::test::buildPath(QStringLiteral("/")) + driverProgramName();
    QVERIFY2(QFile::exists(built), "build the lortdriver target first");
    Window w;
    // Placed in the work folder under the name the program looks for.
    QVERIFY(QFile::copy(built, driverProgramPath(w.app.workDir())));
    if (!script.isEmpty())
        qputenv("LORTDRIVER_SCRIPT", script.toLatin1());
    qputenv("LORTDRIVER_DELAY_MS", "1");

    // The click only starts the driver. Its messages arrive later through the event loop, which
    // the waiting comparisons below keep running.
    w.form.btnReadLORTClick();
    QVERIFY(w.prompts.shown.isEmpty());
    // The driver is a program of its own: its first start in a new Wine prefix takes seconds.
    QTRY_COMPARE_WITH_TIMEOUT(w.form.PanelMsg->text(), status, 30000);
    // The status came with s0, ahead of p50, so the gauge needs a wait of its own.
    if (gauge >= 0)
        QTRY_COMPARE_WITH_TIMEOUT(w.form.Gauge->value(), gauge, 30000);
    QCOMPARE(w.form.Gauge->isVisibleTo(&w.form), gauge >= 0);
}

// The work folder's driver first, then the one beside the program.
void TestDriver::searchOrder_data()
{
    QTest::addColumn<QByteArray>("inWorkDir"); // empty: none; "driver": the built driver
    QTest::addColumn<QByteArray>("besideProgram");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("box");

    // Only a marker: place() copies the built driver for it and writes any other content as it is.
    const QByteArray driver("driver");
    const QByteArray broken("\x7f");
    QTest::newRow("beside the program only")
        << QByteArray() << driver << QStringLiteral("архивы ЛОРТ считаны") << QString();
    // The first file found decides. A broken driver in the work folder is reported, and the good
    // one beside the program is not tried in its stead.
    QTest::newRow("the work folder's comes first")
        << broken << driver << QString() << QStringLiteral("некорректный вызов программы-драйвера");
    QTest::newRow("in neither folder") << QByteArray() << QByteArray() << QString()
                                       << QStringLiteral("программа-драйвер не найдена");
}

void TestDriver::searchOrder()
{
    QFETCH(QByteArray, inWorkDir);
    QFETCH(QByteArray, besideProgram);
    QFETCH(QString, status);
    QFETCH(QString, box);

    Window w;
    // Window only names this folder; it has to exist before a driver can be put in it.
    QVERIFY(QDir().mkpath(w.app.ProgramDir));
    const auto place = [](const QByteArray &content, const QString &folder) {
        const QString path = QDir(folder).filePath(driverProgramName());
        if (content == "driver")
            return QFile::copy(tirel::test::buildPath(QStringLiteral("/")) + driverProgramName(),
                               path);
        QFile file(path);
        // Executable for the owner, so a broken file fails when it is started and not at the
        // permission check.
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
               file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner);
    };
    if (!inWorkDir.isEmpty())
        QVERIFY(place(inWorkDir, w.app.workDir()));
    if (!besideProgram.isEmpty())
        QVERIFY(place(besideProgram, w.app.ProgramDir));
    qputenv("LORTDRIVER_DELAY_MS", "1");

    w.form.btnReadLORTClick();
    // An expected box means that nothing runs and there is no status to wait for.
    if (box.isEmpty()) {
        QVERIFY(w.prompts.shown.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(w.form.PanelMsg->text(), status, 30000);
    } else {
        QCOMPARE(w.prompts.texts(), QStringList{box});
    }
}

#ifdef Q_OS_WIN
// A work folder where everyone may add files: anyone could have put the driver there.
void TestDriver::driverInFolderEveryoneMayWriteRefused()
{
    Window w;
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(QFile::copy(tirel::test::buildPath(QStringLiteral("/")) + driverProgramName(),
                        QDir(shared).filePath(driverProgramName())));

    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    QVERIFY(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
    EXPLICIT_ACCESS_W access{};
    // The right to add entries to the folder is enough for the refusal; nobody is given a right to
    // the driver file itself.
    access.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    access.grfAccessMode = GRANT_ACCESS;
    // The entry holds for the folder alone and is not passed on to what lies in it.
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
    // Not const, because SetNamedSecurityInfoW takes a writable pointer.
    std::wstring folder = QDir::toNativeSeparators(shared).toStdWString();
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // old points into descriptor, so descriptor has to live until the lists are merged, and it
    // alone is freed, never old.
    QCOMPARE(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, &old, nullptr, &descriptor),
             DWORD(ERROR_SUCCESS));
    PACL widened = nullptr;
    // Merges the new entry into a copy of the existing list, so the owner keeps the rights already
    // there.
    QCOMPARE(SetEntriesInAclW(1, &access, old, &widened), DWORD(ERROR_SUCCESS));
    // The result is kept and compared only after both blocks are freed, because a failing QCOMPARE
    // returns at once.
    const DWORD set =
        SetNamedSecurityInfoW(folder.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, widened, nullptr);
    LocalFree(widened);
    LocalFree(descriptor);
    QCOMPARE(set, DWORD(ERROR_SUCCESS));
    w.link.WorkDir = shared;

    w.form.btnReadLORTClick();
    QCOMPARE(w.prompts.shown.size(), 1);
    QCOMPARE(w.prompts.shown.at(0).caption, QStringLiteral("Ошибка"));
    QCOMPARE(w.prompts.shown.at(0).text,
             QStringLiteral("программа-драйвер не запущена: %1 могут изменять другие пользователи")
                 .arg(QDir::toNativeSeparators(shared)));
}
#endif

#ifdef Q_OS_UNIX
// A driver that another user could have put there is never started: the fault trial's
// planted driver in a work folder of mode 1777 ran as root.
void TestDriver::plantedDriverRefused_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("otherOwner"); // the file belongs to another user
    QTest::addColumn<QString>("refused"); // what the box names: "file" or "folder"

    // File and folder both give a reason here, and the box names the file.
    QTest::newRow("planted in a folder open to all") << 01777 << 0755 << true << "file";
    QTest::newRow("own driver in a folder open to all") << 01777 << 0755 << false << "folder";
    // Write permission for the group is enough; the folder need not be open to all.
    QTest::newRow("folder the group may write") << 0775 << 0755 << false << "folder";
    QTest::newRow("another user's driver") << 0755 << 0755 << true << "file";
    QTest::newRow("driver others may change") << 0755 << 0757 << false << "file";
}

void TestDriver::plantedDriverRefused()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, otherOwner);
    QFETCH(QString, refused);
    // Only root may give a file away; the rows with the user's own files run for anyone.
    if (otherOwner && ::geteuid() != 0)
        QSKIP("giving a file to another user takes root");

    Window w;
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    const QString program = QDir(shared).filePath(driverProgramName());
    QVERIFY(
        QFile::copy(tirel::test::buildPath(QStringLiteral("/")) + driverProgramName(), program));
    // chmod sets the mode exactly, while the mode a file or folder is created with is reduced by
    // the umask.
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), mode_t(fileMode)), 0);
    if (otherOwner)
        QCOMPARE(::chown(QFile::encodeName(program).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)), 0);
    w.link.WorkDir = shared;

    w.form.PanelMsg->setText(QStringLiteral("прежний текст"));
    w.form.btnReadLORTClick();
    QCOMPARE(w.prompts.shown.size(), 1);
    QCOMPARE(w.prompts.shown.at(0).caption, QStringLiteral("Ошибка"));
    const QString text = w.prompts.shown.at(0).text;
    QVERIFY2(text.startsWith(QStringLiteral("программа-драйвер не запущена: ")), qPrintable(text));
    // The program's path begins with the folder's path, so the folder alone would match both
    // texts. The space behind it tells them apart: in the file's path a slash follows.
    QVERIFY2(text.contains(refused == QLatin1String("file") ? program : shared + QLatin1Char(' ')),
             qPrintable(text));
    QVERIFY(w.form.PanelMsg->text().isEmpty());
}

// With nowhere for the driver's messages to arrive, nothing is started and a box says why.
void TestDriver::noEndpointStartsNothing()
{
    Window w;
    // A working driver is in place, so the closed endpoint is the only thing that can stop the
    // start.
    QVERIFY(QFile::copy(tirel::test::buildPath(QStringLiteral("/")) + driverProgramName(),
                        driverProgramPath(w.app.workDir())));
    auto *endpoint = w.form.findChild<DriverEndpoint *>();
    QVERIFY(endpoint);
    endpoint->close();
    w.form.PanelMsg->setText(QStringLiteral("прежний текст"));
    w.form.btnReadLORTClick();
    QCOMPARE(w.prompts.shown.size(), 1);
    QCOMPARE(w.prompts.shown.at(0).caption, QStringLiteral("Ошибка"));
    // Only the beginning is compared; a reason may follow it.
    QVERIFY(w.prompts.shown.at(0).text.startsWith(
        QStringLiteral("программа-драйвер не запущена: окну некуда получать её сообщения")));
    QVERIFY(w.form.PanelMsg->text().isEmpty());
}

void TestDriver::endpointIsPrivate_data()
{
    QTest::addColumn<int>("folderMode"); // -1: the folder does not exist yet
    QTest::addColumn<bool>("inFolder");  // the socket must lie in that folder

    QTest::newRow("fresh runtime folder") << -1 << true;
    QTest::newRow("private runtime folder") << 0700 << true;
    // Qt falls back to a folder of its own, or there is no endpoint: never a socket in here.
    QTest::newRow("runtime folder open to others") << 0777 << false;
}

void TestDriver::endpointIsPrivate()
{
    QFETCH(int, folderMode);
    QFETCH(bool, inFolder);

    // The folder that init named in XDG_RUNTIME_DIR. With -1 it is left absent, so that Qt makes
    // it.
    const QString folder = m_dir->filePath(QStringLiteral("run"));
    if (folderMode >= 0) {
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    }
    DriverEndpoint first, second;
    const bool listening = first.listen();
    // Listening may fail only where the runtime folder is open to others; in the other rows a
    // failure is an error.
    QVERIFY2(listening || !inFolder, qPrintable(first.errorString()));
    // QDir lists sockets under System, not under Files, so both are asked for.
    if (!inFolder)
        QVERIFY(QDir(folder).entryList(QDir::System | QDir::Files).isEmpty());
    if (!listening) {
        // A failed listen leaves no identifier that could be passed to a driver, and gives a
        // reason.
        QVERIFY(first.identifier().isEmpty());
        QVERIFY(!first.errorString().isEmpty());
        return;
    }
    const QString identifier = first.identifier();
    const QFileInfo socket(identifier);
    QVERIFY(socket.isAbsolute());
    // The temporary path may lead through a symbolic link, so the socket's folder is compared with
    // the resolved one.
    if (inFolder)
        QCOMPARE(socket.absolutePath(), QDir(folder).canonicalPath());
    struct stat st {};
    // lstat does not follow links, so a link standing in for the folder would fail the directory
    // check.
    QCOMPARE(::lstat(QFile::encodeName(socket.absolutePath()).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    // 07777 takes in the set-id and sticky bits too: the mode has to be 0700 and nothing more.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_uid, ::geteuid());

    // A random part that differs between two endpoints of one process and carries nothing
    // guessable such as the process id.
    QVERIFY2(socket.fileName().startsWith(QStringLiteral("tirel-driver-")), qPrintable(identifier));
    // "tirel-driver-" has 13 characters; the 32 hex digits behind it are 128 bits.
    const QString random = socket.fileName().mid(13);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(random).hasMatch());
    QVERIFY(!random.contains(QString::number(QCoreApplication::applicationPid())));
    // The first endpoint is still listening, so both names exist at the same time.
    QVERIFY(second.listen());
    QVERIFY(second.identifier() != identifier);

    // Reachable by its full path; gone once the endpoint ends.
    QSignalSpy received(&first, &DriverEndpoint::messageReceived);
    QLocalSocket driver;
    driver.connectToServer(identifier);
    QVERIFY(driver.waitForConnected(2000));
    driver.write(encodeDriverFrame(1, 2, QByteArray("5\0", 2)));
    QVERIFY(driver.waitForBytesWritten(2000));
    // The bytes have been written, but the endpoint reads them only when this thread's event loop
    // runs, so the comparison has to wait.
    QTRY_COMPARE(received.size(), 1);
    // Closing removes the socket file and clears the identifier, without waiting for the
    // destructor.
    first.close();
    QVERIFY(!QFileInfo::exists(identifier));
    QVERIFY(first.identifier().isEmpty());
}

void TestDriver::endpointNeverTakesAName()
{
    // A name already there, whatever it is, stays as it was: no listening, no removal.
    const QString taken = m_dir->filePath(QStringLiteral("taken"));
    QFile file(taken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("someone else's");
    file.close();
    {
        // The inner block ends the endpoint before the file is read again, so its destructor is
        // covered by the check too.
        DriverEndpoint endpoint;
        QVERIFY(!endpoint.listenAt(taken));
        QVERIFY(endpoint.identifier().isEmpty());
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("someone else's"));
}

void TestDriver::endpointGoesWithTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestDriver::endpointGoesWithTheProgram()
{
    QFETCH(int, signalNumber);

    const QString built = tirel::test::buildPath(QStringLiteral("/tirel-gui"));
    QVERIFY2(QFile::exists(built), "build the tirel-gui target first");
    const QDir folder(m_dir->filePath(QStringLiteral("run")));
    // Made for the owner alone beforehand; the program inherits XDG_RUNTIME_DIR and puts its
    // socket here.
    QVERIFY(QDir().mkdir(folder.path()));
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
    QProcess program;
    program.setWorkingDirectory(m_dir->path());
    program.start(built, {});
    QVERIFY(program.waitForStarted());
    // The signal has to wait for the socket: sent sooner, there would be nothing whose removal
    // could be checked.
    QTRY_COMPARE_WITH_TIMEOUT(folder.entryList(QDir::System).size(), 1, 20000);
    QVERIFY(folder.entryList(QDir::System).at(0).startsWith(QStringLiteral("tirel-driver-")));

    ::kill(pid_t(program.processId()), signalNumber);
    QVERIFY(program.waitForFinished(20000));
    // The default action of these signals would kill the program, which QProcess reports as
    // CrashExit, and the socket file would stay. A normal exit with code 0 shows an orderly end.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(folder.entryList(QDir::System).isEmpty());
}
#endif

// The windows here are widgets and need a full application object, not the guiless one of the
// other tests.
QTEST_MAIN(TestDriver)
#include "tst_driver.moc"
