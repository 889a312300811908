#include "download/archivedownload.h"

#include "archive/workfiles.h"
#include "link/linkstate.h"
#include "protocol/commands.h"

#include <QByteArray>
#include <QDir>

namespace tirel {

namespace {

QString workFileFailure(const StagedFile &file)
{
    return QDir::toNativeSeparators(file.finalPath()) + QLatin1String(": ") + file.reason();
}

// Only a count of exactly 1 is success: a write that takes nothing and one that fails both end the
// transfer as a FileError.
bool append(StagedFile &file, quint8 byte)
{
    const char c = char(byte);
    return file.file().write(&c, 1) == 1;
}

// The gauge advances by one whenever the count of bytes read is a multiple of the step,
// and stops at 100; the count itself goes out at every byte, of `total` bytes in all.
class Progress {
public:
    Progress(const Feedback &ui, qint64 step, qint64 total)
        : m_ui(ui), m_step(step < 1 ? 1 : step), m_total(total)
    {
        m_ui.setGauge(0);
    }
    void counted()
    {
        ++m_count;
        m_ui.showTransferred(m_count, m_total);
        if (m_count % m_step == 0 && m_value < 100)
            m_ui.setGauge(++m_value);
    }

private:
    const Feedback &m_ui;
    qint64 m_step = 1;
    qint64 m_total = 0;
    qint64 m_count = 0; // bytes read after the length fields, the sum byte included
    int m_value = 0;
};

bool readByte(LinkState &link, quint8 &byte)
{
    link.LinkResult = link.port.ReadByte(byte);
    return link.LinkResult == LinkOk;
}

enum class Block { Received, Cancelled, LinkFailed, WriteFailed };

// The one receiving loop of every transfer: `count` bytes, each appended to `file` and added
// to `sum` (neither for the device's sum byte, read as a block of one into `last`), and
// counted for the gauge. It stops at the first failed read or write, or at a Cancel.
Block receiveBlock(LinkState &link, Progress &progress, qint64 count, StagedFile *file, quint8 *sum,
                   quint8 &last)
{
    for (qint64 j = 0; j < count; ++j) {
        if (link.cancelRequested())
            return Block::Cancelled;
        if (!readByte(link, last))
            return Block::LinkFailed;
        if (file && !append(*file, last))
            return Block::WriteFailed;
        if (sum)
            *sum = quint8(*sum + last);
        progress.counted();
    }
    return Block::Received;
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

bool CheckDownloadWorkFiles(const LinkState &link, QString *reason)
{
    // All three names are checked whatever the device kind, and the first refusal ends the loop.
    // DownloadMeasuringUnit asks again just before it places its files, as the folder may have
    // changed during the transfer.
    for (const char *name : {WorkFiles::Download, WorkFiles::UnitFirst, WorkFiles::UnitSecond}) {
        if (!CheckWorkFile(link.workPath(QLatin1String(name)), reason))
            return false;
    }
    return true;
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
    if (link.DeviceKind == KindMeasuringUnit)
        return DownloadMeasuringUnit(link, fileError);
    return DownloadFlowMeter(link, fileError);
}

DownloadOutcome DownloadFlowMeter(LinkState &link, QString *fileError)
{
    const bool wide = link.DeviceKind == KindFlowMeter3;
    const int lengthBytes = wide ? 3 : 2;
    const qint64 tableSize = wide ? 150 : 100;

    link.port.WriteByte(Cmd::SendArchives);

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

    Progress progress(link.ui, length / 100, length + 1);
    // Received into a temporary: the earlier bigtmp.dat, which may hold a download not yet
    // saved, is replaced only by a complete set whose sum is right.
    StagedFile big(link.workPath(QLatin1String(WorkFiles::Download)));
    if (!big.open()) {
        endTransfer(link);
        return fileFailure(fileError, workFileFailure(big));
    }
    beginTransfer(link);

    // The byte after the last data byte is the device's sum of the data.
    quint8 sum = 0;
    quint8 last = 0;
    Block block = receiveBlock(link, progress, length, &big, &sum, last);
    if (block == Block::Received)
        block = receiveBlock(link, progress, 1, nullptr, nullptr, last);
    endTransfer(link);

    if (block == Block::WriteFailed) {
        const QString reason = workFileFailure(big);
        big.discard();
        return fileFailure(fileError, reason);
    }
    if (block != Block::Received || sum != last) {
        big.discard();
        if (block == Block::Cancelled)
            return DownloadOutcome::Cancelled;
        return block == Block::LinkFailed ? DownloadOutcome::LinkBroken
                                          : DownloadOutcome::Corrupted;
    }
    if (!big.commit())
        return fileFailure(fileError, workFileFailure(big));
    return DownloadOutcome::Good;
}

DownloadOutcome DownloadMeasuringUnit(LinkState &link, QString *fileError)
{
    link.port.WriteByte(Cmd::SendArchives);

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

    Progress progress(link.ui, (a + bCount) / 100, a + bCount + 1);
    // Both blocks are received into temporaries and replace the earlier files only together
    // with a matching sum.
    StagedFile first(link.workPath(QLatin1String(WorkFiles::UnitFirst)));
    StagedFile second(link.workPath(QLatin1String(WorkFiles::UnitSecond)));
    if (!first.open() || !second.open()) {
        endTransfer(link);
        return fileFailure(fileError, workFileFailure(first.file().isOpen() ? second : first));
    }
    beginTransfer(link);

    // The first block, the second, then the sum byte of both.
    quint8 sum = 0;
    quint8 last = 0;
    StagedFile *failedFile = nullptr;
    Block block = receiveBlock(link, progress, a, &first, &sum, last);
    if (block == Block::WriteFailed)
        failedFile = &first;
    if (block == Block::Received) {
        block = receiveBlock(link, progress, bCount, &second, &sum, last);
        if (block == Block::WriteFailed)
            failedFile = &second;
    }
    if (block == Block::Received)
        block = receiveBlock(link, progress, 1, nullptr, nullptr, last);
    endTransfer(link);

    if (block == Block::Received && sum == last) {
        // Both on the disk before either is put in place, so that a failure keeps the two
        // earlier files as a pair.
        QString refused;
        // NOLINTBEGIN(bugprone-branch-clone): readying and placing fail alike, file by file
        if (!first.ready())
            failedFile = &first;
        else if (!second.ready())
            failedFile = &second;
        else if (!CheckDownloadWorkFiles(link, &refused))
            return fileFailure(fileError, refused);
        else if (!first.place())
            failedFile = &first;
        else if (!second.place())
            failedFile = &second;
        else
            return DownloadOutcome::UnitGood;
        // NOLINTEND(bugprone-branch-clone)
    }
    const QString reason = failedFile ? workFileFailure(*failedFile) : QString();
    first.discard();
    second.discard();
    if (failedFile)
        return fileFailure(fileError, reason);
    if (block == Block::Cancelled)
        return DownloadOutcome::Cancelled;
    return block == Block::LinkFailed ? DownloadOutcome::LinkBroken : DownloadOutcome::Corrupted;
}

} // namespace tirel
