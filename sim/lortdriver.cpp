// Stand-in for the measuring unit's driver program, for tests and the demo.
//
//   lortdriver IDENTIFIER 1 [--script ITEMS] [--delay MS]
//
// Sends a scripted run of messages to the main window: on Windows by WM_COPYDATA to the window
// handle IDENTIFIER (decimal), the driver's own way; elsewhere through the main window's local
// endpoint named IDENTIFIER, in the framing of protocol/driverframe.h. ITEMS is a
// comma-separated list:
//   sTEXT            status: kind 1, the block TEXT and its zero byte
//   pN               progress: kind 6, size N (the block is N zero bytes)
//   rKIND:SIZE:TEXT  raw: kind KIND, size SIZE, block TEXT cut or zero-padded to SIZE bytes
//                    (by WM_COPYDATA: cbData SIZE, lpData TEXT and its zero byte, so that a
//                    text longer than cbData shows whether the window reads past cbData)
// The default run is a status 0, progress 0 to 100 in steps of 10, and the status 5. As the
// main window passes only its two arguments, the script and the delay between messages
// (default 20 ms) can also come from the environment: LORTDRIVER_SCRIPT, LORTDRIVER_DELAY_MS.

#include "protocol/driverframe.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStringList>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

struct Message {
    quint64 kind = 0;
    quint32 size = 0;
    QByteArray block; // what the message carries
};

QString defaultScript()
{
    QStringList items{QStringLiteral("s0")};
    for (int p = 0; p <= 100; p += 10)
        items << QStringLiteral("p%1").arg(p);
    items << QStringLiteral("s5");
    return items.join(QLatin1Char(','));
}

bool parseItem(const QString &item, Message &out)
{
    if (item.isEmpty())
        return false;
    const QChar tag = item.at(0);
    const QString rest = item.mid(1);
    if (tag == QLatin1Char('s')) {
        QByteArray text = rest.toLatin1();
        text += '\0';
        out = {1, quint32(text.size()), text};
        return true;
    }
    bool ok = false;
    if (tag == QLatin1Char('p')) {
        const quint32 value = rest.toUInt(&ok);
        if (ok && value <= tirel::DriverFrameMaxData)
            out = {6, value, QByteArray()};
        return ok && value <= tirel::DriverFrameMaxData;
    }
    if (tag == QLatin1Char('r')) {
        const QStringList parts = rest.split(QLatin1Char(':'));
        if (parts.size() < 2)
            return false;
        bool kindOk = false;
        const quint64 kind = parts.at(0).toULongLong(&kindOk);
        const quint32 size = parts.at(1).toUInt(&ok);
        if (!kindOk || !ok || size > tirel::DriverFrameMaxData)
            return false;
        out = {kind, size, parts.mid(2).join(QLatin1Char(':')).toLatin1()};
        return true;
    }
    return false;
}

#ifdef Q_OS_WIN
int sendRun(const QString &identifier, const QList<Message> &messages, int delayMs)
{
    bool ok = false;
    const quintptr handle = identifier.toULongLong(&ok);
    const HWND window = reinterpret_cast<HWND>(handle);
    if (!ok || !IsWindow(window)) {
        std::fprintf(stderr, "lortdriver: no window '%s'\n", qPrintable(identifier));
        return 1;
    }
    for (const Message &message : messages) {
        // At least cbData bytes behind lpData (for progress cbData is the value: that many zero
        // bytes), and a text longer than cbData whole, with its zero byte.
        QByteArray block = message.block + '\0';
        if (block.size() < qsizetype(message.size))
            block.resize(qsizetype(message.size), '\0');
        COPYDATASTRUCT copy;
        copy.dwData = ULONG_PTR(message.kind);
        copy.cbData = DWORD(message.size);
        copy.lpData = block.data();
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                 SMTO_ABORTIFHUNG, 5000, &answer)) {
            std::fprintf(stderr, "lortdriver: the window does not answer\n");
            return 1;
        }
        if (delayMs > 0)
            QThread::msleep(ulong(delayMs));
    }
    return 0;
}
#else
int sendRun(const QString &identifier, const QList<Message> &messages, int delayMs)
{
    QLocalSocket socket;
    socket.connectToServer(identifier);
    if (!socket.waitForConnected(3000)) {
        std::fprintf(stderr, "lortdriver: cannot reach '%s': %s\n", qPrintable(identifier),
                     qPrintable(socket.errorString()));
        return 1;
    }
    for (const Message &message : messages) {
        socket.write(tirel::encodeDriverFrame(message.kind, message.size, message.block));
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(3000))
                return 1;
        }
        if (delayMs > 0)
            QThread::msleep(ulong(delayMs));
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return 0;
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2 || args.at(1) != QLatin1String("1")) {
        std::fputs("usage: lortdriver IDENTIFIER 1 [--script ITEMS] [--delay MS]\n", stderr);
        return 2;
    }
    const QString &identifier = args.at(0);
    QString script = qEnvironmentVariable("LORTDRIVER_SCRIPT", defaultScript());
    int delayMs = qEnvironmentVariableIsSet("LORTDRIVER_DELAY_MS")
                      ? qEnvironmentVariableIntValue("LORTDRIVER_DELAY_MS")
                      : 20;
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--script"))
            script = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--delay"))
            delayMs = args.at(i + 1).toInt();
    }

    QList<Message> messages;
    for (const QString &item : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        Message message;
        if (!parseItem(item.trimmed(), message)) {
            std::fprintf(stderr, "lortdriver: bad script item '%s'\n", qPrintable(item));
            return 2;
        }
        messages << message;
    }
    return sendRun(identifier, messages, delayMs);
}
