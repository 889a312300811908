#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace tirel {

// Every file the operator saves goes through here. The bytes appear under `path` only once
// all of them were written, flushed and synced; otherwise the file that stood there before
// stays as it was and `reason` receives the system's own reason ("No space left on device").
// QSaveFile is not used: it keeps a small file in its buffer until commit() and loses an
// out-of-space error there, and its messages lose the system's reason.
// A path that names a descriptor of this process ("/dev/stderr", "/dev/fd/5"), a pipe, a
// FIFO or a terminal is written where it stands, appending where the descriptor appends; a
// folder or a disk device is refused.
bool SaveFileBytes(const QString &path, const QByteArray &bytes, QString *reason);

// The same for content written piece by piece into the open file, for outputs too large to
// hold in memory. `write` returns false to abandon the save; its reason is the file's error
// or, where the file has none, the one `write` gave.
using SaveWriter = std::function<bool(QIODevice &out, QString *reason)>;
bool SaveFileWith(const QString &path, const SaveWriter &write, QString *reason);

} // namespace tirel
