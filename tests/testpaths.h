#pragma once

// Where a test finds the source tree's test data and the programs of its build. CTest gives
// both to every test in its environment (TIREL_TEST_DATA, TIREL_BINARY_DIR) rather than having
// them compiled in, so that a test compiles to the same object in any clone's folder and a
// warm compiler cache serves a new clone too.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace tirel::test {

// The build folder: CTest's, or that of the running test program when it is started by hand.
inline QString buildDir()
{
    QString given = qEnvironmentVariable("TIREL_BINARY_DIR");
    if (!given.isEmpty())
        return given;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty())
        qFatal("TIREL_BINARY_DIR is not set: run the test through CTest");
    return QFileInfo(self).absolutePath();
}

// tests/data of the source tree: CTest's, or the one the build folder was configured from.
inline QString testDataDir()
{
    QString given = qEnvironmentVariable("TIREL_TEST_DATA");
    if (!given.isEmpty())
        return given;
    QFile cache(buildDir() + QStringLiteral("/CMakeCache.txt"));
    if (cache.open(QIODevice::ReadOnly)) {
        const QByteArray key("CMAKE_HOME_DIRECTORY:INTERNAL=");
        for (QByteArray line = cache.readLine(); !line.isEmpty(); line = cache.readLine()) {
            if (line.startsWith(key))
                return QString::fromLocal8Bit(line.mid(key.size()).trimmed()) +
                       QStringLiteral("/tests/data");
        }
    }
    qFatal("TIREL_TEST_DATA is not set: run the test through CTest");
    return {};
}

inline QString buildPath(const QString &rest)
{
    return buildDir() + rest;
}
inline QString testDataPath(const QString &rest)
{
    return testDataDir() + rest;
}

} // namespace tirel::test
