#pragma once

// A fresh work directory for one test function, made current, with a folder for the
// simulator's port links that TIREL_PORT_DIR points at.

#include <QDir>
#include <QTemporaryDir>

#include <memory>

class UnitWorkDir {
public:
    // Returns false when the directory cannot be made or entered.
    bool setUp()
    {
        m_startDir = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        m_ports = m_dir->filePath(QStringLiteral("ports"));
        if (!QDir().mkpath(m_ports))
            return false;
        qputenv("TIREL_PORT_DIR", m_ports.toLocal8Bit());
        return QDir::setCurrent(m_dir->path());
    }

    void tearDown()
    {
        QDir::setCurrent(m_startDir);
        m_dir.reset();
    }

    QString path() const { return m_dir->path(); }
    QString filePath(const QString &name) const { return m_dir->filePath(name); }
    QString ports() const { return m_ports; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDir;
    QString m_ports;
};
