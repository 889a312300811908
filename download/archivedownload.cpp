#include "download/archivedownload.h"

#include "link/linkstate.h"

#include <QByteArray>
#include <QFile>

namespace tirel {

namespace {

constexpr quint8 CmdSendArchives = 0x1A;
constexpr quint8 KindFlowMeterWide = 0xAA; // 3-byte length, 150-byte table

// One work file, written through one open file object. Bytes are gathered in memory and
// handed to the file in large blocks: a write per byte would cost more than the line itself.
class WorkFile {
public:
    bool create(const QString &path)
    {
        m_file.setFileName(path);
        return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    bool append(quint8 byte)
    {
        m_buffer.append(char(byte));
        return m_buffer.size() < BlockSize || flush();
    }
    bool close()
    {
        const bool ok = flush() && m_file.flush();
        m_file.close();
        return ok && m_file.error() == QFileDevice::NoError;
    }
    // A failed transfer leaves no partial file behind.
    void discard()
    {
        m_buffer.clear();
        m_file.close();
        m_file.remove();
    }
    bool isOpen() const { return m_file.isOpen(); }
    QString reason() const
    {
        return m_file.fileName() + QLatin1String(": ") + m_file.errorString();
    }

private:
    bool flush()
    {
        if (m_buffer.isEmpty())
            return true;
        const bool ok = m_file.write(m_buffer) == m_buffer.size();
        m_buffer.clear();
        return ok;
    }

    static constexpr int BlockSize = 64 * 1024;
    QFile m_file;
    QByteArray m_buffer;
};

// The gauge advances by one whenever the count of bytes read is a multiple of the step,
// and stops at 100.
class Progress {
public:
    Progress(const Feedback &ui, qint64 step) : m_ui(ui), m_step(step < 1 ? 1 : step)
    {
        m_ui.setGauge(0);
    }
    void counted(qint64 i)
    {
        if (i % m_step == 0 && m_value < 100)
            m_ui.setGauge(++m_value);
    }

private:
    const Feedback &m_ui;
    qint64 m_step = 1;
    int m_value = 0;
};

bool readByte(LinkState &link, quint8 &byte)
{
    link.LinkResult = link.port.ReadByte(byte);
    return link.LinkResult == LinkOk;
}

// The end of every transfer that got as far as its data: the port is given back and the
// main window returns to rest.
void endTransfer(LinkState &link)
{
    CloseLink(link);
    link.ui.setGauge(0);
    link.ui.setGauge(-1);
    link.ui.showStatus(QString());
    link.ui.setBusy(false);
}

void beginTransfer(LinkState &link)
{
    link.ui.showStatus(QStringLiteral("выполняется считывание"));
    link.ui.setBusy(true);
}

DownloadOutcome fileFailure(QString *fileError, const QString &reason)
{
    if (fileError)
        *fileError = reason;
    return DownloadOutcome::FileError;
}

} // namespace

QString downloadOutcomeText(DownloadOutcome outcome)
{
    switch (outcome) {
    case DownloadOutcome::Good:
        return {};
    case DownloadOutcome::UnitGood:
        return QStringLiteral("созданы файлы архивов ЛОРТ");
    case DownloadOutcome::LinkBroken:
        return QStringLiteral("Обрыв связи");
    case DownloadOutcome::Empty:
        return QStringLiteral("Архив пуст");
    case DownloadOutcome::BadFormat:
        return QStringLiteral("Неверный формат данных");
    case DownloadOutcome::Corrupted:
        return QStringLiteral("Считанные данные искажены");
    case DownloadOutcome::FileError:
        return QStringLiteral("Ошибка записи файла");
    case DownloadOutcome::Cancelled:
        return QStringLiteral("считывание прервано");
    }
    return {};
}

bool isDownloadError(DownloadOutcome outcome)
{
    return outcome != DownloadOutcome::Good && outcome != DownloadOutcome::UnitGood &&
           outcome != DownloadOutcome::Empty;
}

OutcomeMessage downloadMessage(DownloadOutcome outcome, const QString &fileError)
{
    switch (outcome) {
    case DownloadOutcome::Good:
        return {MessageKind::None, QString(), true};
    case DownloadOutcome::UnitGood:
        return {MessageKind::Status, downloadOutcomeText(outcome), true};
    case DownloadOutcome::Empty:
        return {MessageKind::Confirmation, downloadOutcomeText(outcome), false};
    case DownloadOutcome::FileError:
        return {MessageKind::Error, downloadOutcomeText(outcome) + QLatin1String(" ") + fileError,
                false};
    case DownloadOutcome::LinkBroken:
    case DownloadOutcome::BadFormat:
    case DownloadOutcome::Corrupted:
    case DownloadOutcome::Cancelled:
        break;
    }
    return {MessageKind::Error, downloadOutcomeText(outcome), false};
}

QString noArchivesText()
{
    return QStringLiteral("в памяти прибора нет архивов");
}

DownloadOutcome DownloadArchives(LinkState &link, QString *fileError)
{
    if (link.DeviceKind == 0xA5)
        return DownloadMeasuringUnit(link, fileError);
    return DownloadFlowMeter(link, fileError);
}

DownloadOutcome DownloadFlowMeter(LinkState &link, QString *fileError)
{
    const bool wide = link.DeviceKind == KindFlowMeterWide;
    const int lengthBytes = wide ? 3 : 2;
    const qint64 tableSize = wide ? 150 : 100;

    link.port.WriteByte(CmdSendArchives);

    qint64 length = 0;
    for (int j = 0; j < lengthBytes; ++j) {
        quint8 b = 0;
        if (link.cancelRequested()) {
            CloseLink(link);
            return DownloadOutcome::Cancelled;
        }
        if (!readByte(link, b)) {
            CloseLink(link);
            return DownloadOutcome::LinkBroken;
        }
        length |= qint64(b) << (8 * j);
    }
    if (length <= tableSize) {
        CloseLink(link);
        return length == tableSize ? DownloadOutcome::Empty : DownloadOutcome::BadFormat;
    }

    Progress progress(link.ui, length / 100);
    WorkFile big;
    if (!big.create(link.workPath(QStringLiteral("bigtmp.dat")))) {
        endTransfer(link);
        const QString reason = big.reason();
        big.discard();
        return fileFailure(fileError, reason);
    }
    beginTransfer(link);

    // The byte after the last data byte is the device's sum of the data.
    quint8 sum = 0;
    quint8 last = 0;
    bool linkFailed = false;
    bool writeFailed = false;
    bool cancelled = false;
    for (qint64 i = 1; i <= length + 1; ++i) {
        if (link.cancelRequested()) {
            cancelled = true;
            break;
        }
        if (!readByte(link, last)) {
            linkFailed = true;
            break;
        }
        if (i <= length) {
            if (!big.append(last)) {
                writeFailed = true;
                break;
            }
            sum = quint8(sum + last);
        }
        progress.counted(i);
    }
    endTransfer(link);

    if (writeFailed) {
        const QString reason = big.reason();
        big.discard();
        return fileFailure(fileError, reason);
    }
    if (cancelled || linkFailed || sum != last) {
        big.discard();
        if (cancelled)
            return DownloadOutcome::Cancelled;
        return linkFailed ? DownloadOutcome::LinkBroken : DownloadOutcome::Corrupted;
    }
    if (!big.close()) {
        const QString reason = big.reason();
        big.discard();
        return fileFailure(fileError, reason);
    }
    return DownloadOutcome::Good;
}

DownloadOutcome DownloadMeasuringUnit(LinkState &link, QString *fileError)
{
    link.port.WriteByte(CmdSendArchives);

    quint8 b[4] = {};
    for (quint8 &byte : b) {
        if (link.cancelRequested()) {
            CloseLink(link);
            return DownloadOutcome::Cancelled;
        }
        if (!readByte(link, byte)) {
            CloseLink(link);
            return DownloadOutcome::LinkBroken;
        }
    }
    const qint64 a = b[0] + 256 * b[1];
    const qint64 bCount = b[2] + 256 * b[3];
    if (a + bCount == 0) {
        CloseLink(link);
        return DownloadOutcome::Empty;
    }

    Progress progress(link.ui, (a + bCount) / 100);
    WorkFile first;
    WorkFile second;
    const bool created = first.create(link.workPath(QStringLiteral("os_tmp.lort"))) &&
                         second.create(link.workPath(QStringLiteral("s_tmp.lort")));
    if (!created) {
        endTransfer(link);
        const QString reason = first.isOpen() ? second.reason() : first.reason();
        first.discard();
        second.discard();
        return fileFailure(fileError, reason);
    }
    beginTransfer(link);

    quint8 sum = 0;
    quint8 last = 0;
    bool linkFailed = false;
    bool cancelled = false;
    WorkFile *failedFile = nullptr;
    qint64 i = 1;
    for (qint64 j = 0; j < a; ++j, ++i) {
        if (link.cancelRequested()) {
            cancelled = linkFailed = true;
            break;
        }
        if (!readByte(link, last)) {
            linkFailed = true;
            break;
        }
        if (!first.append(last)) {
            failedFile = &first;
            break;
        }
        sum = quint8(sum + last);
        progress.counted(i);
    }
    // The second block, then the sum byte of both blocks.
    if (!linkFailed && !failedFile) {
        for (qint64 j = 0; j <= bCount; ++j, ++i) {
            if (link.cancelRequested()) {
                cancelled = linkFailed = true;
                break;
            }
            if (!readByte(link, last)) {
                linkFailed = true;
                break;
            }
            if (i < a + bCount + 1) {
                if (!second.append(last)) {
                    failedFile = &second;
                    break;
                }
                sum = quint8(sum + last);
            }
            progress.counted(i);
        }
    }
    endTransfer(link);

    if (!failedFile && !linkFailed && sum == last) {
        if (!first.close())
            failedFile = &first;
        else if (!second.close())
            failedFile = &second;
        else
            return DownloadOutcome::UnitGood;
    }
    const QString reason = failedFile ? failedFile->reason() : QString();
    first.discard();
    second.discard();
    if (failedFile)
        return fileFailure(fileError, reason);
    if (cancelled)
        return DownloadOutcome::Cancelled;
    return linkFailed ? DownloadOutcome::LinkBroken : DownloadOutcome::Corrupted;
}

} // namespace tirel
