/*
 * Runs one byte string through the archive code in two readings: as a single archive, decoded as
 * kinds 1 to 3 whichever kind is detected, and as a download file whose table gives the spans to
 * cut out. Results are compared with each other, with the input and with fixed limits. The first
 * mismatch ends the process.
 */
#pragma once

// Everything the program does with the bytes of an archive or a download file, for the fuzzer
// and for the replay of its findings. Breaks of the decoders' promises end in abort().

#include "archive/archivefile.h"
#include "archive/headerdecoder.h"
#include "archive/recorddecoder.h"
#include "archive/report.h"
#include "shorttime.h"

#include <cstdlib>

namespace tirel::fuzz {

// Unlike assert(), this still acts when NDEBUG is defined.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void exerciseArchive(const QByteArray &bytes)
{
    const ArchiveHeader header = headerAt(bytes);
    const quint8 detected = DetectArchiveKind(header);
    check(detected >= 1 && detected <= 3);
    // Taken from the input, so a finding replays with the same year: a first byte of 255 gives 255
    // % 80 = 15, so 2005. The range is 1990 to 2069.
    const int year = 1990 + (bytes.isEmpty() ? 0 : quint8(bytes[0]) % 80);

    HeaderTexts texts;
    for (const quint8 kind : {quint8(1), quint8(2), quint8(3)}) {
        DecodeArchiveHeader(header, kind, texts, QLatin1Char(','));
        check(texts.ObjectText.size() <= 16 && texts.StartText.size() <= 14 &&
              texts.DurationText.size() <= 8 && texts.PeriodText.size() <= 6 &&
              texts.MaxFlowText.size() <= 14 && texts.LiquidText.size() <= 12 &&
              texts.DiameterText.size() <= 9 && texts.VolumeText.size() <= 11);

        const RecordParameters params = ReadRecordParameters(header, kind);
        check(params.RecordWidth == RecordWidth(kind));
        QString tableError, saveError;
        const QString table = ReportTableText(bytes, params, year, &tableError);
        const QByteArray saved = SavedReportBytes(bytes, kind, texts, params, year, &saveError);
        check(tableError == saveError);
        const qint64 records = recordCount(bytes.size(), kind);
        // Three records mean 3 line feeds in the table and 9 + 3 = 12 line ends in the saved
        // report. On an error the table is empty, yet the saved report keeps its 9.
        if (tableError.isEmpty())
            check(table.count(QLatin1Char('\n')) == records && saved.count("\r\n") == 9 + records);
        else
            check(table.isEmpty() && saved.count("\r\n") == 9);

        // Each record time reads back as the time it was made from.
        QDateTime start;
        if (RecordStart(params.StartStamp, year, &start, nullptr)) {
            for (const quint32 index : {0u, 1u, 65535u}) {
                const QString text =
                    FormatRecordTime(params.StartStamp, params.RecordPeriod, index, year);
                const QDateTime at = RecordTimeFrom(start, params.RecordPeriod, index);
                check(text.size() == 14);
                // The text carries no year, and a late index can pass into a later one, so the
                // year comes from the computed time, not from the start.
                check(ParseShortTime(text, at.date().year()) == at);
            }
        }
        // The pointer below carries no bound of its own: r must stay under the record count. Eight
        // records keep each run short.
        for (qint64 r = 0; r < std::min<qint64>(records, 8); ++r) {
            const RecordValue v = DecodeRecordValue(
                bytes.constData() + HeaderSize + r * params.RecordWidth, params.RecordWidth);
            for (int d = 0; d < 4; ++d) {
                check(FormatRecordValue(v.value, d, 8).size() >= 8);
                check(!FormatFixed(v.value, 6, d, QLatin1Char('.')).isEmpty());
            }
        }
    }
    ParseShortTime(QString::fromLatin1(bytes.left(20)), year);

    // The same bytes as a download file, in every table form.
    for (const quint8 speed : {quint8(1), quint8(2)}) {
        for (const quint8 device : {quint8(0xAA), quint8(0xAB)}) {
            const ArchiveTable table = ReadArchiveTable(bytes, speed, device);
            check(table.ArchiveCount() <= ArchiveTableEntries);
            for (int k = 1; k <= table.ArchiveCount(); ++k) {
                const ArchiveSpan span = archiveSpan(table, k, bytes.size());
                const QByteArray one = ExtractArchive(bytes, span.offset, span.length);
                // A span's length may be negative; the extract must then be empty.
                check(one.size() <= std::max<qint64>(span.length, 0));
                if (!one.isEmpty())
                    check(one == bytes.mid(span.offset, one.size()));
            }
        }
    }
}

} // namespace tirel::fuzz
