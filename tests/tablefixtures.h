#pragma once

// A simulated measuring unit and characteristic files for the propeller table tests.

#include "link/linkstate.h"
#include "sim/devicesim.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstring>
#include <functional>
#include <memory>

namespace tablefixtures {

// Ten lines: the number line, then the values 1,5 2,5 ... 9,5.
inline QByteArray characteristic(const QByteArray &numberLine)
{
    QByteArray text = numberLine + "\r\n";
    for (int i = 1; i <= 9; ++i)
        text += QByteArray::number(i) + ",5\r\n";
    return text;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 38 bytes as the unit keeps a table: number, then nine singles.
inline QByteArray storedTable(quint16 number, std::initializer_list<float> values)
{
    QByteArray bytes(38, '\0');
    bytes[0] = char(number & 0xFF);
    bytes[1] = char(number >> 8);
    int offset = 2;
    for (float v : values) {
        std::memcpy(bytes.data() + offset, &v, 4); // little-endian host
        offset += 4;
    }
    return bytes;
}

inline quint16 le16(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// A measuring unit on COM3 of a folder of its own, and a work directory.
struct UnitBench {
    QTemporaryDir ports;
    QTemporaryDir work;
    std::unique_ptr<tirel::sim::DeviceSimulator> unit;

    // Points the program's ports at this bench; with `withUnit` false no device answers.
    bool start(const std::function<void(tirel::sim::DeviceConfig &)> &setup, bool withUnit = true)
    {
        if (!ports.isValid() || !work.isValid())
            return false;
        qputenv("TIREL_PORT_DIR", ports.path().toLocal8Bit());
        if (!withUnit)
            return true;
        tirel::sim::DeviceConfig config;
        config.folder = ports.path();
        config.comNumber = 3;
        config.kind = tirel::sim::MeasuringUnit;
        if (setup)
            setup(config);
        unit = std::make_unique<tirel::sim::DeviceSimulator>(config);
        return unit->start();
    }

    void prepare(tirel::LinkState &link) const
    {
        link.WorkDir = work.path();
        link.probeTimeoutMs = 500;
    }

    QString workPath(const QString &name) const { return work.path() + QLatin1Char('/') + name; }

    // What reached the unit after the probe.
    QByteArray afterProbe() const
    {
        const QByteArray seen = unit->observed().received;
        const int at = seen.indexOf('\x55');
        return at < 0 ? seen : seen.mid(at + 1);
    }
};

} // namespace tablefixtures
