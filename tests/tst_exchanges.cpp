// The main window's exchanges run off the window thread: the window takes its events while a
// paced download runs, "Отмена" stops each exchange at its start, middle and end and leaves the
// earlier work files as a failed run does, closing the window mid-exchange ends as closing
// does, and the recorded traces replay through the window's commands byte for byte.

#include "app/mainform.h"
#include "devices/archivegen.h"
#include "exchangewait.h"
#include "link/discovery.h"
#include "protocol/wiretrace.h"
#include "scriptedprompts.h"
#include "sim/devicesim.h"
#include "testpaths.h"
#include "traceexchange.h"
#include "ui/appstate.h"
#include "unitworkdir.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace tirel;
using namespace tirel::sim;

namespace {

const QString TracesDir = tirel::test::testDataPath(QStringLiteral("/traces"));
const QString Interrupted = QStringLiteral("ОПЕРАЦИЯ ПРЕРВАНА");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An archive set of at least `bytes` bytes for a flow meter at 115200 baud.
QByteArray archiveImage(Kind kind, int bytes)
{
    QList<QByteArray> archives;
    QByteArray image;
    while (image.size() < bytes) {
        archives << generateArchive({1, 400, quint32(archives.size() + 1), 0});
        image = buildArchiveSet(archives, kind, 115200);
    }
    return image;
}

// The main window over its own link, in the current (work) directory, the scan starting at
// COM1 with 115200 baud.
struct Window {
    LinkState link;
    AppState app{link};
    ScriptedPrompts prompts;
    std::unique_ptr<TMainForm> form;

    Window()
    {
        form = std::make_unique<TMainForm>(app, link, prompts);
        link.PortNumber = 1;
        link.SpeedIndex = 3;
        SavePortSettings(link);
    }
    QString status() const { return form->PanelMsg->text(); }
};

// Calls `then` once, on the window thread, as soon as `when` holds.
class Trigger : public QObject {
public:
    Trigger(std::function<bool()> when, std::function<void()> then)
        : m_when(std::move(when)), m_then(std::move(then))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_when()) {
                m_timer.stop();
                m_then();
                fired = true;
            }
        });
        m_timer.start(2);
    }
    bool fired = false;

private:
    QTimer m_timer;
    std::function<bool()> m_when;
    std::function<void()> m_then;
};

// Where in the exchange the operator cancels.
enum At { AtStart, InMiddle, NearEnd };

} // namespace

class TestExchanges : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_work.setUp()); }
    void cleanup() { m_work.tearDown(); }

    // The window thread takes its timer events throughout a download paced at the line's
    // speed; the gauge moves, the commands are disabled and "Отмена" is shown meanwhile.
    void windowAliveDuringDownload()
    {
        const QByteArray image = archiveImage(FlowMeter2, 12000);
        DeviceSimulator device(meter(image, true));
        QVERIFY(device.start());
        Window w;
        int ticks = 0;
        QList<int> gauge;
        QStringList counts; // the bytes received, as the bar says them between its steps
        bool commandsDisabled = true;
        bool cancelShown = true;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (!w.form->exchangeRunning())
                return;
            ++ticks;
            if (!w.form->Gauge->isHidden() &&
                (gauge.isEmpty() || gauge.last() != w.form->Gauge->value()))
                gauge << w.form->Gauge->value();
            // (Before the transfer the bar may name the scan's probe.)
            const QString count = w.form->Gauge->detailText();
            if (!w.form->Gauge->isHidden() && count.contains(QStringLiteral(" из ")) &&
                (counts.isEmpty() || counts.last() != count))
                counts << count;
            commandsDisabled = commandsDisabled && !w.form->btnRead->isEnabled() &&
                               !w.form->btnOpen->isEnabled() && !w.form->btnLogRead->isEnabled();
            cancelShown = cancelShown && w.form->btnCancel->isVisibleTo(w.form.get());
        });
        ticker.start(10);
        w.form->btnRead->click();
        QVERIFY(w.form->exchangeRunning());
        QVERIFY(exchangeDone(*w.form));
        ticker.stop();

        QCOMPARE(readFile(m_work.filePath("bigtmp.dat")), image);
        QVERIFY(ticks >= 10);
        QVERIFY2(gauge.size() >= 10, qPrintable(QString::number(gauge.size())));
        // Every count is of the whole answer (the data and its sum byte) and grows.
        QVERIFY2(counts.size() >= 3, qPrintable(counts.join(QLatin1Char('|'))));
        qint64 before = 0;
        for (QString count : std::as_const(counts)) {
            count.remove(QChar(0x00A0));
            const QStringList parts = count.split(QStringLiteral(" из "));
            QCOMPARE(parts.size(), 2);
            QCOMPARE(parts.at(1).toLongLong(), qint64(image.size()) + 1);
            QVERIFY2(parts.at(0).toLongLong() > before, qPrintable(counts.join(QLatin1Char('|'))));
            before = parts.at(0).toLongLong();
        }
        QVERIFY(commandsDisabled);
        QVERIFY(cancelShown);
        QVERIFY(w.form->btnRead->isEnabled());
        QVERIFY(w.form->btnCancel->isHidden());
        QVERIFY(w.form->Gauge->isHidden());
        QVERIFY(!w.link.port.isOpen());
    }

    // A scan names on the bar each port and speed it probes, and hides the bar when it has
    // found nothing.
    void scanShowsItsProbes()
    {
        std::vector<std::unique_ptr<DeviceSimulator>> silent;
        for (int port = 1; port <= 2; ++port) {
            DeviceConfig config = meter(QByteArray(), false);
            config.comNumber = port;
            config.faults.silent = true;
            silent.push_back(std::make_unique<DeviceSimulator>(config));
            QVERIFY(silent.back()->start());
        }
        Window w;
        w.link.probeTimeoutMs = 300;
        QStringList probes;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            const QString probe = w.form->Gauge->detailText();
            if (!w.form->Gauge->isHidden() && !probe.isEmpty() && !probes.contains(probe))
                probes << probe;
        });
        ticker.start(5);
        w.form->btnRead->click();
        QVERIFY(exchangeDone(*w.form));
        ticker.stop();
        QCOMPARE(w.status(), textNotConnected());
        QVERIFY(w.form->Gauge->isHidden());
        // Each of the two ports, at the speeds of the scan (the window thread samples the bar:
        // each probe waits long enough to be seen).
        const QString seen = probes.join(QLatin1Char('|'));
        QVERIFY2(seen.contains(QLatin1String("COM1 ")) && seen.contains(QLatin1String("COM2 ")),
                 qPrintable(seen));
        static const QRegularExpression form(QStringLiteral("^COM[12] (9600|19200|115200)$"));
        for (const QString &probe : std::as_const(probes))
            QVERIFY2(form.match(probe).hasMatch(), qPrintable(probe));
    }

    // "Отмена" (the button, or Esc) at the start, in the middle and near the end of each
    // exchange: it stops, says so, closes the port and keeps the earlier work file; the same
    // command right after succeeds.
    void cancelled_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("at");
        for (const char *command : {"download", "scan", "table upload", "result array"}) {
            QTest::addRow("%s at the start", command)
                << QString::fromLatin1(command) << int(AtStart);
            QTest::addRow("%s in the middle", command)
                << QString::fromLatin1(command) << int(InMiddle);
            QTest::addRow("%s near the end", command)
                << QString::fromLatin1(command) << int(NearEnd);
        }
    }

    void cancelled()
    {
        QFETCH(QString, command);
        QFETCH(int, at);
        const QByteArray earlier("an earlier run's file\r\n");
        std::vector<std::unique_ptr<DeviceSimulator>> devices;
        QString workFile;        // what the command writes; kept as it was when cancelled
        QByteArray secondResult; // what the command right after writes there
        std::function<bool()> when;
        std::function<void()> click;
        Window w;
        TMainForm &f = *w.form;
        const auto gaugeAt = [&f](int value) {
            return [&f, value] { return !f.Gauge->isHidden() && f.Gauge->value() >= value; };
        };

        if (command == QLatin1String("download")) {
            const QByteArray image = archiveImage(FlowMeter2, 30000);
            devices.push_back(std::make_unique<DeviceSimulator>(meter(image, true)));
            workFile = QStringLiteral("bigtmp.dat");
            secondResult = image;
            when = gaugeAt(at == InMiddle ? 50 : 85);
            click = [&f] { f.btnRead->click(); };
        } else if (command == QLatin1String("result array")) {
            DeviceConfig config = unit();
            config.pacing = true;
            config.resultArray = {389, 0xFFFF, 49153};
            devices.push_back(std::make_unique<DeviceSimulator>(config));
            workFile = QStringLiteral("lort_log.txt");
            secondResult = "389\r\n49153\r\n";
            when = gaugeAt(at == InMiddle ? 50 : 85);
            click = [&f] { f.btnLogReadClick(); };
        } else if (command == QLatin1String("scan")) {
            // Three ports that are there and silent, each probed at three speeds; the device
            // that answers is on the fourth, but only for the command after.
            w.link.probeTimeoutMs = 300;
            for (int port = 1; port <= 3; ++port) {
                DeviceConfig config = meter(QByteArray(), false);
                config.comNumber = port;
                config.faults.silent = true;
                devices.push_back(std::make_unique<DeviceSimulator>(config));
            }
            const auto probesSeen = [&devices](int port) {
                const Observed seen = devices[size_t(port - 1)]->observed();
                return int(seen.received.size()) + seen.ignoredBytes;
            };
            workFile = QStringLiteral("bigtmp.dat");
            when = at == InMiddle ? std::function<bool()>([=] { return probesSeen(2) >= 1; })
                                  : std::function<bool()>([=] { return probesSeen(3) >= 3; });
            click = [&f] { f.btnRead->click(); };
        } else {
            // The unit takes the command and then falls silent: before its acknowledgement,
            // or after the whole frame has come.
            DeviceConfig config = unit();
            config.faults.silentAt = at == InMiddle ? TableStep::CommandAck : TableStep::DataAck;
            devices.push_back(std::make_unique<DeviceSimulator>(config));
            DeviceSimulator *device = devices.back().get();
            when = at == InMiddle ? std::function<bool()>([device] {
                return device->observed().received.endsWith(char(0x1C));
            })
                                  : std::function<bool()>([device] {
                                        return device->observed().lastLoadFrame.size() >= 40;
                                    });
            click = [&w, &f] {
                w.prompts.openPaths << TracesDir + QStringLiteral("/inputs/v7.tbl");
                f.btnTabLORT->click();
            };
        }
        for (auto &device : devices)
            QVERIFY(device->start());
        if (!workFile.isEmpty())
            QVERIFY(writeFile(m_work.filePath(workFile), earlier));

        f.show();
        std::unique_ptr<Trigger> trigger;
        if (at == AtStart) {
            click();
            f.btnCancel->click();
        } else {
            // Esc in the middle, the button near the end.
            trigger = std::make_unique<Trigger>(when, [&f, at] {
                if (at == InMiddle)
                    QTest::keyClick(&f, Qt::Key_Escape);
                else
                    f.btnCancel->click();
            });
            click();
        }
        QVERIFY(exchangeDone(f));
        QVERIFY(!trigger || trigger->fired);
        QCOMPARE(w.status(), Interrupted);
        QVERIFY(!w.link.Connected);
        QVERIFY(!w.link.port.isOpen());
        QVERIFY(w.form->Gauge->isHidden());
        QVERIFY(w.form->btnCancel->isHidden());
        QVERIFY(w.form->btnRead->isEnabled() && w.form->btnLogRead->isEnabled());
        for (const ScriptedPrompts::Shown &shown : std::as_const(w.prompts.shown))
            QVERIFY2(shown.kind == QLatin1String("open"), qPrintable(shown.text));
        if (!workFile.isEmpty())
            QCOMPARE(readFile(m_work.filePath(workFile)), earlier);

        // The same command right after. A device left halfway through an answer goes on
        // sending it (or waits for the rest of a frame) for a while of its own: it is
        // restarted, at full speed; the silent ports are gone and the device is on COM4.
        if (command == QLatin1String("scan")) {
            devices.clear();
            DeviceConfig config = meter(archiveImage(FlowMeter2, 1000), false);
            config.comNumber = 4;
            secondResult = config.downloadImage;
            devices.push_back(std::make_unique<DeviceSimulator>(config));
        } else {
            devices.back()->stop();
            devices.back()->update([](DeviceConfig &c) {
                c.pacing = false;
                c.faults = Faults();
            });
        }
        QVERIFY(devices.back()->start());
        w.prompts.shown.clear();
        click();
        QVERIFY(exchangeDone(f));
        if (command == QLatin1String("table upload")) {
            QVERIFY2(w.status().endsWith(QStringLiteral("ЗАГРУЖЕНА")), qPrintable(w.status()));
            QVERIFY(devices.back()->observed().lastLoadIntact);
        } else {
            QCOMPARE(readFile(m_work.filePath(workFile)), secondResult);
        }
        QVERIFY(!w.link.port.isOpen());
    }

    // Closing the window mid-exchange cancels it first, then closes as closing does; a
    // termination signal's end of session waits for the exchange to stop.
    void closedMidExchange_data()
    {
        QTest::addColumn<bool>("signal");
        QTest::newRow("window closed") << false;
        QTest::newRow("termination signal") << true;
    }

    void closedMidExchange()
    {
        QFETCH(bool, signal);
        DeviceSimulator device(meter(archiveImage(FlowMeter2, 30000), true));
        QVERIFY(device.start());
        const QByteArray earlier("earlier\r\n");
        QVERIFY(writeFile(m_work.filePath("bigtmp.dat"), earlier));
        QVERIFY(writeFile(m_work.filePath("smalltmp.dat"), earlier));
        auto w = std::make_unique<Window>();
        TMainForm &f = *w->form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.btnRead->click();
        QTRY_VERIFY(!f.Gauge->isHidden() && f.Gauge->value() >= 20);
        if (signal) {
            f.endSession();
            QVERIFY(!f.exchangeRunning());
        } else {
            // The close waits for the exchange to stop; the window then closes by itself.
            f.close();
            QTRY_VERIFY(!f.isVisible());
            QVERIFY(!f.exchangeRunning());
        }
        QVERIFY(!w->link.Connected);
        QVERIFY(!w->link.port.isOpen());
        QCOMPARE(readFile(m_work.filePath("bigtmp.dat")), earlier);
        w.reset();
        QVERIFY(!QFile::exists(m_work.filePath("smalltmp.dat")));
    }

    // Every recorded exchange that a window command makes replays through that command: the
    // device sees the same bytes, the window's trace holds the same exchange, and the work
    // files that the command shares with the tool are the same to the byte.
    void tracesThroughWindow_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"meter-ab-115200", "meter-aa-9600", "meter-link-break", "meter-bad-sum",
              "unit-archives", "table-load", "table-load-old", "table-read", "log-array"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void tracesThroughWindow()
    {
        QFETCH(QString, name);
        const QString recorded = TracesDir + QLatin1Char('/') + name + QStringLiteral(".trace");
        QProcess devsim;
        devsim.start(
            tirel::test::buildPath(QStringLiteral("/tirel-devsim")),
            {QStringLiteral("--dir"), m_work.ports(), QStringLiteral("--replay"), recorded});
        QVERIFY2(devsim.waitForReadyRead(10000), "build the tirel-devsim target first");

        WireTrace trace(QStringLiteral("tst_exchanges"), {name});
        {
            LinkState link;
            link.port.setTrace(&trace);
            AppState app{link};
            ScriptedPrompts prompts;
            TMainForm form(app, link, prompts);
            const QString table = TracesDir + QStringLiteral("/inputs/v7.tbl");
            if (name.startsWith(QLatin1String("meter-")) ||
                name == QLatin1String("unit-archives")) {
                form.btnRead->click();
            } else if (name == QLatin1String("table-load")) {
                prompts.openPaths << table;
                form.chbRN->setChecked(true);
                form.meRN->setText(QStringLiteral("101"));
                form.btnRedLoad->click();
            } else if (name == QLatin1String("table-load-old")) {
                prompts.openPaths << table;
                form.CheckBoxOld->setChecked(true);
                form.btnTabLORT->click();
            } else if (name == QLatin1String("table-read")) {
                form.btnBlack->click();
            } else {
                form.btnLogReadClick();
            }
            QVERIFY(exchangeDone(form));
            QVERIFY(!link.port.isOpen());
        }
        devsim.terminate();
        QVERIFY(devsim.waitForFinished(10000));
        const QByteArray replay = devsim.readAllStandardError();
        QVERIFY2(devsim.exitCode() == 0, replay.constData());

        const QString again = m_work.filePath(QStringLiteral("again.trace"));
        QString reason;
        QVERIFY2(trace.save(again, &reason), qPrintable(reason));
        QCOMPARE(exchangeOf(ParseWireTrace(readFile(again))),
                 exchangeOf(ParseWireTrace(readFile(recorded))));
        // The files the window writes as the tool does (the tool alone saves archives).
        for (const char *file : {"lort_log.txt", "black_vint.txt", "os_tmp.lort", "s_tmp.lort"}) {
            const QString expected = TracesDir + QLatin1Char('/') + name + QLatin1Char('/') + file;
            if (QFile::exists(expected))
                QCOMPARE(readFile(m_work.filePath(QString::fromLatin1(file))), readFile(expected));
        }
    }

private:
    DeviceConfig meter(const QByteArray &image, bool paced) const
    {
        DeviceConfig config;
        config.folder = m_work.ports();
        config.comNumber = 1;
        config.kind = FlowMeter2;
        config.baud = 115200;
        config.pacing = paced;
        config.downloadImage = image;
        return config;
    }
    DeviceConfig unit() const
    {
        DeviceConfig config;
        config.folder = m_work.ports();
        config.comNumber = 1;
        config.kind = MeasuringUnit;
        return config;
    }

    UnitWorkDir m_work;
};

QTEST_MAIN(TestExchanges)
#include "tst_exchanges.moc"
