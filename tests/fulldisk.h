#pragma once

// A small tmpfs made full, for saves that must fail with the system's own reason. Mounting
// needs root; the tests that use it skip otherwise.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

class FullDisk {
public:
    FullDisk()
    {
#ifdef Q_OS_UNIX
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
#else
        return; // no tmpfs to mount
#endif
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                       QStringLiteral("-o"), QStringLiteral("size=64k"),
                                       QStringLiteral("tmpfs"), m_dir.path()}) == 0;
    }
    ~FullDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isMounted() const
    {
        return m_mounted;
    }
    QString filePath(const QString &name) const
    {
        return QDir(m_dir.path()).filePath(name);
    }

    // Takes every free block, so that the next new file cannot get one.
    bool fill()
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }

    // The reason the system gives for a full disk, in whatever language it speaks here.
    static QString reason()
    {
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    }

    // Names in the folder, the filler left out: a failed save leaves no file of its own.
    QStringList entries() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
