#pragma once

#include <QByteArray>
#include <QString>

namespace tirel {

// The largest archive or download file a device can give: an 0xAA download carries at most
// 16 MiB, and a stored archive is a part of one.
constexpr qint64 MaxArchiveFileSize = qint64(16) * 1024 * 1024;

// Reads a file the operator named as input (an archive, a download file, a table or
// characteristic file) whole, but only a regular file of at most `maxSize` bytes: a FIFO or
// a device would block in open or never end, a folder has no bytes, and an oversized file
// would be held in memory for nothing. `reason` says why not, in the operator's words.
bool ReadInputFile(const QString &path, qint64 maxSize, QByteArray *bytes, QString *reason);

// Whether two paths name the same file (one file under two names, links included).
// False when either does not exist.
bool IsSameFile(const QString &a, const QString &b);

// The reason given when a save or an input names something that is not a regular file.
QString notRegularFileText();

// Where a write to `path` lands: the file a link names (links followed as far as they lead),
// or, for a name not there yet, its folder's real path and the name. Two outputs, or an
// output and an input, clash when these agree or when both exist as one file (hard links).
QString WrittenPath(const QString &path);
bool WritesSameFile(const QString &a, const QString &b);

// The descriptor a path names in this process: "/dev/stdout" 1, "/dev/stderr" 2, "/dev/fd/N"
// and "/proc/self/fd/N" N. -1 for any other path (and on Windows).
int DescriptorOfPath(const QString &path);

} // namespace tirel
