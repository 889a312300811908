#pragma once

#include "archive/archivefile.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace tirel {

struct RecordParameters {
    std::array<quint8, 4> StartStamp{}; // BCD minute, hour, day, month
    quint16 RecordPeriod = 1;
    int FirstRecordIndex = 0; // 1 for kind 3
    int RecordWidth = 3;
    int ValueDecimals = 0;
    int UnitCode = 0;
    QString FlowUnit;
    float MaxFlow = 0.0f;
};

RecordParameters ReadRecordParameters(const ArchiveHeader &header, quint8 kind);

struct RecordValue {
    std::array<quint8, 4> b{}; // the float's bytes, lowest first
    float value = 0.0f;
};

// `bytes` points at `width` (3 or 4) record bytes.
RecordValue DecodeRecordValue(const char *bytes, int width);

enum class OverRange { None, AboveQmax, BelowMinusQmax };
OverRange StrictOverRange(const RecordValue &v);  // text report
OverRange TopByteOverRange(const RecordValue &v); // chart

// The start of registration in `year` (DD.MM HH:NN:00 read back day first).
// On an invalid date sets `error` to "'<start text>' is not a valid date and time".
bool RecordStart(const std::array<quint8, 4> &stamp, int year, QDateTime *start, QString *error);

// Start plus index periods. Record times are calendar times without a time zone (Qt::UTC,
// so no daylight-saving gap or repeat); they run on past 31 December and past 256 days in order.
QDateTime RecordTimeFrom(const QDateTime &start, quint16 period, quint32 index);

// "dd.MM hh:mm:ss" of the record with `index`; empty with `error` set on an invalid start.
// The start of registration reads from `year`, the year of the injectable Clock.
QString FormatRecordTime(const std::array<quint8, 4> &stamp, quint16 period, quint32 index,
                         int year, QString *error = nullptr);

// Fixed point with "." whatever the locale, halves away from zero, right-aligned to width,
// never cut. The first dropped digit is read from the stored float's exact value: 12.125 is
// exact and gives 12.13, while 36.1545f is 36.15449905... and gives 36.154 with 3 decimals.
// "Nan", "+Inf", "-Inf" when not finite.
QString FormatRecordValue(double value, int decimals, int width);

} // namespace tirel
