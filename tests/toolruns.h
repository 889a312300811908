#pragma once

// What the tests of whole runs share: a root folder for the run's folders, the port folder of
// the simulated devices, a device on COMn, and a program (the tool, a shell, the window) started
// with that port folder and run to its end.

#include "sim/devicesim.h"
#include "testpaths.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>

struct Run {
    int exitCode = -1; // -1: did not end in time, or ended by a signal
    QByteArray out;
    QString err;
};

class ToolRuns {
protected:
    QTemporaryDir m_root;
    QString m_ports;

    static QString tool() { return tirel::test::buildPath(QStringLiteral("/tirel")); }

    std::unique_ptr<tirel::sim::DeviceSimulator>
    startDevice(tirel::sim::Kind kind, int com,
                const std::function<void(tirel::sim::DeviceConfig &)> &edit)
    {
        tirel::sim::DeviceConfig config;
        config.folder = m_ports;
        config.comNumber = com;
        config.kind = kind;
        config.baud = kind == tirel::sim::MeasuringUnit ? 115200 : 19200;
        if (edit)
            edit(config);
        auto device = std::make_unique<tirel::sim::DeviceSimulator>(config);
        if (!device->start())
            return nullptr;
        return device;
    }

    QString folder(const QString &name) const
    {
        QString path = QDir(m_root.path()).filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Starts `program` in `dir` with the port folder and the NAME=VALUE pairs of `env`; its
    // standard output into `stdoutFile` when one is named.
    void start(QProcess &p, const QString &program, const QStringList &args, const QString &dir,
               const QStringList &env = {}, const QString &stdoutFile = QString()) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TIREL_PORT_DIR"), m_ports);
        for (const QString &pair : env)
            e.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(dir);
        if (!stdoutFile.isEmpty())
            p.setStandardOutputFile(stdoutFile);
        p.start(program, args);
    }

    // Reads the program's standard error into `err` until it has said `text`; false when it
    // ended first or never said it.
    static bool waitForText(QProcess &p, QByteArray &err, const char *text)
    {
        for (int i = 0; i < 300 && !err.contains(text); ++i) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
            if (p.state() == QProcess::NotRunning)
                break;
        }
        return err.contains(text);
    }

    // Waits for the end; one that hangs (a blocking open) is killed and fails the test.
    static Run finish(QProcess &p)
    {
        Run result;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            result.err = QStringLiteral("(did not end)");
            return result;
        }
        result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        result.out = p.readAllStandardOutput();
        result.err = QString::fromUtf8(p.readAllStandardError());
        return result;
    }
};
