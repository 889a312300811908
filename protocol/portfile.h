#pragma once

#include <QString>

namespace tirel {

// The two-byte port file (WorkDir + "/port"): the last good port number and speed index.
// Pure file functions over plain values so that the CLI and tests use them without a port.

// Reads and checks the port file of workDir. A missing file keeps both values; a file that is
// not exactly 2 bytes is deleted and keeps them; a file whose values are out of range
// (port 1..16, speed 1..3) is deleted, but the values read stay and start the scan.
void LoadPortSettings(const QString &workDir, quint8 &portNumber, quint8 &speedIndex);

// Writes both values, creating or replacing the file. Returns false when it cannot be written.
bool SavePortSettings(const QString &workDir, quint8 portNumber, quint8 speedIndex);

// Deletes the port file if it exists.
void DeletePortSettings(const QString &workDir);

QString portFilePath(const QString &workDir);

// Baud rate of a speed index: 1 = 9600, 2 = 19200, any other value 115200.
quint32 speedOfIndex(quint8 speedIndex);

// The ports the program speaks of and remembers: COM1 to COM16, on Windows and Linux alike.
constexpr quint8 PortCount = 16;

} // namespace tirel
