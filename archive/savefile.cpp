#include "archive/savefile.h"

#include "archive/inputfile.h"
#include "archive/workfiles.h"

#include <QFileInfo>

namespace tirel {

bool SaveFileWith(const QString &path, const SaveWriter &write, QString *reason)
{
    const auto failed = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // A save onto a device node, a FIFO or a folder would replace it with a plain file.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return failed(notRegularFileText());
    // The bytes go to a temporary beside the file and replace it only once all of them are
    // on the disk: every write, the sync and the rename keep the system's own reason.
    StagedFile staged(path);
    if (!staged.open())
        return failed(staged.reason());
    QString writerReason;
    if (!write(staged.file(), &writerReason)) {
        const QString why =
            staged.file().reason().isEmpty() ? writerReason : staged.file().reason();
        staged.discard();
        return failed(why);
    }
    if (!staged.commit())
        return failed(staged.reason());
    return true;
}

bool SaveFileBytes(const QString &path, const QByteArray &bytes, QString *reason)
{
    return SaveFileWith(
        path, [&](QIODevice &out, QString *) { return out.write(bytes) == bytes.size(); }, reason);
}

} // namespace tirel
