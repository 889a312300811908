// The serial primitives on Windows, through the Win32 serial interface, under Wine against the
// Linux simulator: tests/wine/link.sh links the simulator's pseudo-terminals as COM ports of
// the Wine prefix and names them in the environment:
//   TIREL_WINE_METER_COM    a flow meter answering at 19200 baud
//   TIREL_WINE_SILENT_COM   a device that answers nothing
//   TIREL_WINE_MISSING_COM  a COM number with no device behind it
// Run as "comport_wine --hold N" it opens COMn, says "held" and keeps it until its input ends.
#include "link/comport.h"
#include "portread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using namespace tirel;

namespace {

bool runningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

quint8 comFromEnvironment(const char *name)
{
    return quint8(qEnvironmentVariableIntValue(name));
}

} // namespace

class TestComPortWine : public QObject {
    Q_OBJECT

    quint8 m_meter = comFromEnvironment("TIREL_WINE_METER_COM");
    quint8 m_silent = comFromEnvironment("TIREL_WINE_SILENT_COM");
    quint8 m_missing = comFromEnvironment("TIREL_WINE_MISSING_COM");

private slots:
    void initTestCase()
    {
        if (!m_meter || !m_silent || !m_missing)
            QSKIP("run by tests/wine/link.sh, which links the simulated ports");
    }

    void deviceNames_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("COM1") << 1 << QStringLiteral("\\\\.\\COM1");
        QTest::newRow("COM10") << 10 << QStringLiteral("\\\\.\\COM10");
        QTest::newRow("COM16") << 16 << QStringLiteral("\\\\.\\COM16");
    }

    void deviceNames()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(ComPort::deviceName(number), name);
    }

    void openMissingPort()
    {
        ComPort port;
        QCOMPARE(port.OpenPort(m_missing, 19200), quint8(LinkNoDevice));
        QVERIFY(!port.isOpen());
    }

    // The probe is answered only at the line speed the simulator keeps, so the answer shows that
    // the speed reached the line. The meter sits at COM10 or above (the "\\.\COMnn" form).
    void probeAtEachSpeed_data()
    {
        QTest::addColumn<quint32>("baud");
        QTest::addColumn<int>("result");
        QTest::newRow("19200 answers") << 19200u << int(LinkOk);
        QTest::newRow("9600 is ignored") << 9600u << int(LinkNoByte);
        QTest::newRow("115200 is ignored") << 115200u << int(LinkNoByte);
    }

    void probeAtEachSpeed()
    {
        QFETCH(quint32, baud);
        QFETCH(int, result);
        QVERIFY(m_meter >= 10);
        ComPort port;
        QCOMPARE(port.OpenPort(m_meter, baud), quint8(LinkOk));
        QCOMPARE(port.readTimeout(), 3000);
        QVERIFY(port.SetReadTimeout(1000));
        QVERIFY(port.PurgeReceive());
        QCOMPARE(port.WriteByte(0x55), quint8(LinkOk));
        quint8 reply = 0x11;
        QCOMPARE(int(port.ReadByte(reply)), result);
        QCOMPARE(reply, result == LinkOk ? quint8(0xAB) : quint8(0x11));
        if (result == LinkOk) {
            // Bytes already waiting come at once, up to the count asked for.
            QCOMPARE(port.WriteByte(0x55), quint8(LinkOk));
            QCOMPARE(port.WriteByte(0x55), quint8(LinkOk));
            QThread::msleep(200);
            char two[4] = {};
            QCOMPARE(ReadUpTo(port, two, 4), qint64(2));
            QCOMPARE(QByteArray(two, 2), QByteArray("\xAB\xAB"));
        }
    }

    void silentDeviceTimesOut()
    {
        ComPort port;
        QCOMPARE(port.OpenPort(m_silent, 19200), quint8(LinkOk));
        QVERIFY(port.SetReadTimeout(1000));
        quint8 value = 0x42;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(port.ReadByte(value), quint8(LinkNoByte));
        const qint64 waited = timer.elapsed();
        QCOMPARE(value, quint8(0x42));
        // Not sooner than the time-out: the interval settings must not end the wait early.
        QVERIFY2(waited >= 900, qPrintable(QString::number(waited)));
        char buffer[8];
        QVERIFY(port.SetReadTimeout(10));
        QCOMPARE(ReadUpTo(port, buffer, 8), qint64(0));
    }

    // With a Cancel flag a read waits in slices (time-outs of the Win32 interface cut short)
    // that still add up to the whole time-out while the flag stays down, and a raised flag
    // ends the wait it is in.
    void cancelFlagInAWait_data()
    {
        QTest::addColumn<bool>("raise");
        QTest::newRow("flag down: the whole time-out") << false;
        QTest::newRow("flag raised mid-wait: the read ends") << true;
    }

    void cancelFlagInAWait()
    {
        QFETCH(bool, raise);
        ComPort port;
        QCOMPARE(port.OpenPort(m_silent, 19200), quint8(LinkOk));
        std::atomic<bool> cancel{false};
        port.setCancelFlag(&cancel);
        // Long enough that a read which ignored the flag would outlast the test's own limit.
        const int timeoutMs = raise ? 600000 : 1000;
        QVERIFY(port.SetReadTimeout(timeoutMs));
        std::thread raiser;
        if (raise)
            raiser = std::thread([&cancel] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                cancel = true;
            });
        quint8 value = 0x42;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(port.ReadByte(value), quint8(LinkNoByte));
        const qint64 waited = timer.elapsed();
        if (raiser.joinable())
            raiser.join();
        QCOMPARE(value, quint8(0x42));
        if (raise)
            QVERIFY2(waited < timeoutMs, qPrintable(QString::number(waited)));
        else
            QVERIFY2(waited >= 900, qPrintable(QString::number(waited)));
        port.setCancelFlag(nullptr);
    }

    void portHeldByAnotherProcess()
    {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold"), QString::number(m_silent)});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(20000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        ComPort port;
        // Windows refuses a second open of a serial device with ERROR_ACCESS_DENIED; Wine 8
        // lets every process open it.
        if (runningUnderWine())
            QEXPECT_FAIL("", "Wine does not keep serial devices exclusive to one process",
                         Continue);
        QCOMPARE(port.OpenPort(m_silent, 19200), quint8(LinkNoByte));
        port.Close();

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(20000));
        // Free again once the other program lets it go.
        QCOMPARE(port.OpenPort(m_silent, 19200), quint8(LinkOk));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        ComPort port;
        if (port.OpenPort(quint8(std::atoi(argv[2])), 19200) != LinkOk)
            return 1;
        std::puts("held");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestComPortWine test;
    return QTest::qExec(&test, argc, argv);
}

#include "comport_wine.moc"
