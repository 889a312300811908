/*
 * Loads the work file for the viewers, words the failures, and derives from the application state
 * the year, file name and status text that go with the archive. Whether the download at bigPath()
 * exists decides three things here: which time the year is assumed from, what the status line
 * says, and whether closing may delete the work file. So that file must stay in place while its
 * archive is viewed.
 */
#include "viewers/workfileview.h"

#include "archive/archivefile.h"
#include "archive/inputfile.h"
#include "archive/recorddecoder.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tirel {

bool readWorkFile(const AppState &app, WorkFileReader reader, QByteArray *archive, QString *error)
{
    // `archive` is emptied here and again on both failure paths, so a caller never sees partial
    // data; `error` is written only on failure.
    archive->clear();
    const bool text = reader == WorkFileReader::TextWindow;
    // As the command-line tool reads its inputs: a FIFO or a device is refused at once.
    QString reason;
    if (!ReadInputFile(app.smallPath(), MaxArchiveFileSize, archive, &reason)) {
        *error = text ? QStringLiteral("Не удалось открыть рабочий файл архива %1: %2")
                            .arg(QDir::toNativeSeparators(app.smallPath()), reason)
                      : reason;
        archive->clear();
        return false;
    }
    // A file of exactly HeaderSize bytes passes: it is an archive with a header and no records.
    if (archive->size() < HeaderSize) {
        *error = text ? QStringLiteral("Файл архива повреждён: он короче заголовка архива "
                                       "(%1 из %2 байт). Просмотр закончен.")
                            .arg(archive->size())
                            .arg(HeaderSize)
                      : QStringLiteral("Read beyond end of file");
        archive->clear();
        return false;
    }
    return true;
}

ExportYear exportYearOf(const AppState &app, const QByteArray &archive)
{
    ExportYear result;
    // One reading of the clock serves both the fallback year and the limit given to
    // AssumedStartYear, so the two cannot differ around midnight on New Year's Eve.
    const QDateTime now = app.clock->now();
    result.year = now.date().year();
    if (archive.size() < HeaderSize)
        return result;
    const ArchiveHeader header = headerAt(archive);
    const quint8 kind = DetectArchiveKind(header);
    // Kind 3 leaves with the current year and origin Unstated, just as a too short archive does;
    // callers must check the origin before relying on the year.
    if (kind == 3)
        return result;
    const QString download = app.bigPath();
    const QDateTime made =
        QFileInfo::exists(download) ? ArchiveFileTime(download) : app.ArchiveTime;
    result.year = AssumedStartYear(ReadRecordParameters(header, kind).StartStamp, made, now);
    result.origin = YearOrigin::Assumed;
    return result;
}

QString offeredFileName(const AppState &app, const QString &fallback, const QString &suffix)
{
    return (app.ArchiveName.isEmpty() ? fallback : app.ArchiveName) + QLatin1Char('.') + suffix;
}

QString archiveNote(const AppState &app)
{
    if (QFileInfo::exists(app.bigPath()))
        return QStringLiteral("файл №") + QString::number(app.CurrentArchive);
    // As the operator writes it ("C:\\Users\\..." on Windows), not as Qt keeps it.
    return QDir::toNativeSeparators(app.workDir());
}

void removeOpenedWorkFile(const AppState &app, Prompts &prompts, QWidget *parent)
{
    if (app.NextView == ViewClose && QFileInfo::exists(app.smallPath()) &&
        !QFileInfo::exists(app.bigPath())) {
        QFile small(app.smallPath());
        if (!small.remove())
            prompts.error(parent, small.errorString());
    }
}

QString saveFailedText(const QString &path, const QString &reason)
{
    // Both texts go in with one arg() call, so a path that itself contains "%2" is not filled in
    // with the reason.
    return QStringLiteral("Не удалось сохранить файл %1: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

void BusyCursor::set(bool on)
{
    // Qt stacks override cursors, so each set needs exactly one restore; ignoring a repeated state
    // keeps this object's share at one at most.
    if (on == m_on)
        return;
    m_on = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace tirel
