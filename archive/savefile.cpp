#include "archive/savefile.h"

#include "archive/inputfile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace tirel {

bool SaveFileWith(const QString &path, const SaveWriter &write, QString *reason)
{
    QSaveFile file(path);
    const auto failed = [&](const QString &why) {
        if (reason)
            *reason = why;
        file.cancelWriting();
        return false;
    };
    // A save onto a device node, a FIFO or a folder would replace it with a plain file.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return failed(notRegularFileText());
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    QString writerReason;
    if (!write(file, &writerReason))
        return failed(file.error() != QFileDevice::NoError ? file.errorString() : writerReason);
    // The flush hands the buffered tail to the system, which is where a full disk shows.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

bool SaveFileBytes(const QString &path, const QByteArray &bytes, QString *reason)
{
    return SaveFileWith(
        path, [&](QIODevice &out, QString *) { return out.write(bytes) == bytes.size(); }, reason);
}

} // namespace tirel
