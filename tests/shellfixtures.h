#pragma once

// Small archives for the main window and text window tests.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace shellfixtures {

// A flow value as a 3-byte record: the upper three bytes of the single.
inline QByteArray record3(float value)
{
    quint32 bits = 0;
    memcpy(&bits, &value, 4);
    QByteArray r(3, '\0');
    r[0] = char(bits >> 8);
    r[1] = char(bits >> 16);
    r[2] = char(bits >> 24);
    return r;
}

inline QByteArray record4(float value)
{
    QByteArray r(4, '\0');
    memcpy(r.data(), &value, 4);
    return r;
}

// A header of the given kind: start 05.03 14:30, period 60 s, 2 decimals, м3/ч, Qmax 50.
// `day` and `month` replace the start's BCD bytes (day 0x00 makes the start an invalid date).
inline QByteArray header(int kind, quint8 day = 0x05, quint8 month = 0x03)
{
    QByteArray h(27, '\0');
    h[4] = 0x15; // duration 00:10:15 (kinds 1 and 2)
    h[5] = 0x10;
    if (kind == 1 || kind == 2) {
        h[8] = 0x00; // 50.0
        h[9] = 0x48;
        h[10] = 0x42;
        h[11] = 0x20; // two decimals, м3/ч, cold water
        const int at = kind == 1 ? 16 : 14;
        if (kind == 1)
            h.replace(12, 4, "60  ");
        else {
            h[12] = 60;
            h[13] = 0;
            h[24] = 0x07; // well 7
        }
        h[at] = 0x30;
        h[at + 1] = 0x14;
        h[at + 2] = char(day);
        h[at + 3] = char(month);
        h.replace(at + 4, 6, "  100 ");
        if (kind == 1)
            h[26] = 0x01;
    } else {
        h[4] = 20; // 20 minutes
        h[8] = 0x00;
        h[9] = 0x00;
        h[10] = 0x48;
        h[11] = 0x42;
        h[12] = 0x20;
        h[13] = 60;
        h[15] = char(day);
        h[16] = char(month);
        h[17] = 0x25;
        h[18] = 0x14;
        h[19] = 0x30;
        h[24] = 1;
        h[25] = 7;
        h[26] = char(0x55);
    }
    return h;
}

// An archive with `records` records of rising flow; every fifth is an over-range mark.
inline QByteArray archive(int kind, int records, quint8 day = 0x05, quint8 month = 0x03)
{
    QByteArray a = header(kind, day, month);
    for (int i = 0; i < records; ++i) {
        if (i % 5 == 4)
            a += kind == 3 ? QByteArray("\x00\xFF\xFF\x7F", 4) : QByteArray("\xFF\xFF\x7F", 3);
        else
            a += kind == 3 ? record4(1.25f * i) : record3(1.25f * i);
    }
    return a;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace shellfixtures
