#pragma once

// Device simulator: a flow meter ТИРЕЛ-01 or a measuring unit ЛОРТ behind a pseudo-terminal.
// What the device does is devices/devicemodel.h; this is its line and its thread.
//
// The simulator opens a pty pair, publishes the slave as the symlink <folder>/COM<n> and runs
// the device on its own thread. Point the program at it with TIREL_PORT_DIR=<folder>
// (ComPort::deviceName), then play the PC side on the test thread with ComPort/FindDevice.
//
//     tirel::sim::DeviceConfig config;
//     config.folder = tempDir.path();           // TIREL_PORT_DIR for the program side
//     config.comNumber = 3;                     // creates <folder>/COM3
//     config.kind = tirel::sim::MeasuringUnit;  // 0xA5; or FlowMeter2 (0xAB), FlowMeter3 (0xAA)
//     config.resultArray = {389, 12345};        // remaining cells stay empty (0xFFFF)
//     tirel::sim::DeviceSimulator device(config);
//     QVERIFY(device.start());
//     qputenv("TIREL_PORT_DIR", tempDir.path().toLocal8Bit());
//     ... run the program's exchange ...
//     QCOMPARE(device.memory().tableCh, expected);   // what the unit now stores
//
// The device answers only while the line speed that the PC side set on the port equals its own
// speed (a real line garbles bytes at another speed): the measuring unit listens at 115200 baud,
// the flow meter at config.baud. Bytes at another speed are dropped unseen.
//
// Every answer is a byte stream written to the pty; without pacing it goes out as fast as the
// PC reads it (at most 1 KiB ahead of it), with pacing at 10 bits a byte at the line speed (in
// slices of about 1 ms). An answer that the PC stops reading for a second (it closed the port) is
// abandoned, as a real device would have sent it into the void; the rest is dropped.
//
// Live results: 0x1D starts the stream of 3-byte frames, one every liveIntervalMs (0: back to
// back at the full line rate, 3,840 frames a second, whatever the PC takes); 0x1E stops it.
// Any other command byte also ends the stream and is then handled, so that a PC that closed the
// port without 0x1E finds the unit again with its next probe.

#include "devices/devicemodel.h"

#include <functional>
#include <memory>

namespace tirel::sim {

// The device of devices/devicemodel.h on the line of sim/ptyline.h, run on a thread of its own.
class DeviceSimulator {
public:
    explicit DeviceSimulator(const DeviceConfig &config);
    ~DeviceSimulator(); // stops the device and removes its link
    DeviceSimulator(const DeviceSimulator &) = delete;
    DeviceSimulator &operator=(const DeviceSimulator &) = delete;

    // Opens the pty, makes the link and starts the device thread. On failure returns false
    // with the reason in *error.
    bool start(QString *error = nullptr);
    void stop();

    QString linkPath() const;  // <folder>/COM<n>
    QString slavePath() const; // the /dev/pts/N behind it

    // Thread-safe views and changes while the device runs.
    DeviceConfig config() const;
    void update(const std::function<void(DeviceConfig &)> &change);
    void setFaults(const Faults &faults);
    UnitMemory memory() const;
    Observed observed() const;
    void clearObserved();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tirel::sim
