#include "tablefixtures.h"

#include "archive/cp1251.h"
#include "protocol/tablefile.h"
#include "tables/placeselection.h"
#include "tables/tablereadback.h"
#include "tables/tableupload.h"
#include "testpaths.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QtTest>

using namespace tirel;
using namespace tablefixtures;

// QTest keeps the values of a data row as QVariant, so a type used with addColumn and QFETCH has
// to be declared as a metatype, at global scope and before its first use.
Q_DECLARE_METATYPE(Propeller)
Q_DECLARE_METATYPE(UploadOutcome)
Q_DECLARE_METATYPE(PlaceOutcome)
Q_DECLARE_METATYPE(ReadbackOutcome)
Q_DECLARE_METATYPE(tirel::sim::Faults)

namespace {

using Places = QList<int>; // the numbers held at places 1..20 (missing ones free)

// List index i stands for place i + 1, and entries past the twentieth are dropped. {201, 202, 0,
// 0} gives places 1 and 2 their numbers and leaves the other 18 free.
std::array<quint16, 20> placesOf(const Places &numbers)
{
    // The braces zero the array, so places beyond the end of a short list come out as 0, the mark
    // of a free place.
    std::array<quint16, 20> out{};
    for (int i = 0; i < numbers.size() && i < 20; ++i)
        out[i] = quint16(numbers[i]);
    return out;
}

// Holds neither a 0 nor the number 17 that the tests load, so a search finds no table to replace
// and no free place.
Places fullUnit()
{
    Places numbers;
    // Addition binds tighter than <<, so this appends 201 for k = 1 and ends with 220 for k = 20.
    for (int k = 1; k <= 20; ++k)
        numbers << 200 + k;
    return numbers;
}

} // namespace

Q_DECLARE_METATYPE(Places)

class TestTableUpload : public QObject {
    Q_OBJECT

    // Builds the table file of propeller `number` in the bench's work folder.
    static QString tableFile(const UnitBench &bench, const QByteArray &number)
    {
        // The text stays in the work folder as prop.txt after the build; currentSoftware relies on
        // that when it uploads the characteristic instead of the table file.
        const QString source = bench.workPath("prop.txt");
        writeFile(source, characteristic(number));
        BuiltTable built;
        // QVERIFY contains a bare return and cannot stand in a function that returns a value, so a
        // failed build is handed back as a null path and left to the caller's own checks.
        if (BuildTableFile(source, built) != BuildOutcome::Built)
            return {};
        return built.path();
    }

private Q_SLOTS:
    // Fixes the default locale, so that results which depend on it do not change with the settings
    // of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian)); }

    // Current unit software: the propeller decides command, number field and mark; the file
    // keeps its own number and CRC.
    void currentSoftware_data()
    {
        // The typed column is filled even where checked is false: the number in an unchecked box
        // must reach neither the frame nor the status text.
        QTest::addColumn<Propeller>("propeller");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("fromCharacteristic");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("numberSent");
        QTest::addColumn<QString>("status");

        // With the box unchecked the propeller supplies the number: 2 for star, 0 for black below,
        // 1 for red. Neither 102 from the box nor 17 from the file is sent.
        QTest::newRow("star") << Propeller::Star << false << "102" << false << 0x1C << 2
                              << "ТАБЛИЦА ДЛЯ ВИНТА * ЗАГРУЖЕНА";
        QTest::newRow("black, its number box unchecked")
            << Propeller::Black << false << "555" << false << 0x22 << 0
            << "ТАБЛИЦА ДЛЯ ВИНТА Ч ЗАГРУЖЕНА";
        // The Latin and the Cyrillic letter look alike but compare unequal, so retyping this text
        // on a Russian keyboard layout would make the row fail.
        QTest::newRow("red carries the Latin K") << Propeller::Red << false << "101" << true << 0x23
                                                 << 1 << "ТАБЛИЦА ДЛЯ ВИНТА K ЗАГРУЖЕНА";
        QTest::newRow("red with a typed number") << Propeller::Red << true << "101" << false << 0x23
                                                 << 101 << "ТАБЛИЦА ДЛЯ ВИНТА №101 ЗАГРУЖЕНА";
        // The frame carries the value, 7, while the status text repeats the typed characters with
        // their leading zeros.
        QTest::newRow("typed number as typed in the mark")
            << Propeller::Star << true << "007" << true << 0x1C << 7
            << "ТАБЛИЦА ДЛЯ ВИНТА №007 ЗАГРУЖЕНА";
    }

    void currentSoftware()
    {
        QFETCH(Propeller, propeller);
        QFETCH(bool, checked);
        QFETCH(QString, typed);
        QFETCH(bool, fromCharacteristic);
        QFETCH(int, command);
        QFETCH(int, numberSent);
        QFETCH(QString, status);

        UnitBench bench;
        QVERIFY(bench.start(nullptr));
        LinkState link;
        bench.prepare(link);
        // UploadTable is given a link that is already connected; a failure here would otherwise
        // look like an upload fault.
        QVERIFY(ConnectMeasuringUnit(link));
        // The file's number 17 differs from the numbers the rows expect (2, 0, 1, 101, 7), so a
        // frame that still carried the file's own number would be noticed.
        const QString tbl = tableFile(bench, "17");
        const QByteArray fileBytes = readFile(tbl);

        TablesState tables;
        UploadRequest request;
        // The characteristic rows pass the prop.txt that tableFile has just written, so both kinds
        // of request describe the same table and can be compared with the same file bytes.
        request.path = fromCharacteristic ? bench.workPath("prop.txt") : tbl;
        request.characteristic = fromCharacteristic;
        request.propeller = propeller;
        request.typed = {checked, typed};
        const UploadResult result = UploadTable(link, tables, request, nullptr);
        QCOMPARE(result.outcome, UploadOutcome::Loaded);
        QCOMPARE(uploadText(result, false), status);
        // The link is closed after a successful load too, not just after a failure; a further
        // exchange has to connect again.
        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());

        const sim::Observed seen = bench.unit->observed();
        QCOMPARE(int(seen.lastLoadCommand), command);
        QCOMPARE(seen.lastLoadFrame.size(), 40);
        QVERIFY(seen.lastLoadIntact);
        // The 40 bytes are the number in bytes 0 and 1, low byte first, 36 bytes of table data and
        // the CRC in bytes 38 and 39. A typed 101 therefore arrives as 0x65 0x00.
        QCOMPARE(int(le16(seen.lastLoadFrame, 0)), numberSent);
        // Between number and CRC the frame must match the file byte for byte.
        QCOMPARE(seen.lastLoadFrame.mid(2, 36), fileBytes.mid(2, 36));
        QVERIFY(seen.lastLoadFrame.mid(38) != fileBytes.mid(38)); // the CRC of the new number
        QCOMPARE(readFile(tbl), fileBytes);                       // the file is never rewritten
    }

    // Older unit software: the place list decides the place byte or asks the operator.
    void olderSoftware_data()
    {
        // The place byte counts from 0, so place 5 is sent as 4; -1 means that no load may follow.
        // An empty question means the operator must not be asked.
        QTest::addColumn<Places>("held");
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<Propeller>("propeller");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<UploadOutcome>("outcome");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("placeByte");

        // The number 17 is found at index 4 of the list. The operator is asked, and after a yes
        // the table goes to that same place rather than to a free one further on.
        QTest::newRow("held at place 5, replaced")
            << Places{201, 202, 203, 204, 17, 206} << QByteArray("17") << Propeller::Star << true
            << UploadOutcome::Loaded << "Таблица для винта №17 уже есть. Заменить?" << 4;
        QTest::newRow("held at place 5, kept")
            << Places{201, 202, 203, 204, 17, 206} << QByteArray("17") << Propeller::Star << false
            << UploadOutcome::ReplaceDeclined << "Таблица для винта №17 уже есть. Заменить?" << -1;
        // The first 0 is at index 2, which gives place byte 2. The answer is set to no, so a
        // question asked by mistake could not end in a load.
        QTest::newRow("first free place is 3")
            << Places{201, 202, 0, 0} << QByteArray("17") << Propeller::Star << false
            << UploadOutcome::Loaded << QString() << 2;
        // Since 0 is also the mark of a free place, the search for number 0 matches the empty
        // entry at index 1, and the replace question comes up for it.
        QTest::newRow("number 0 finds a free place as held")
            << Places{201, 0} << QByteArray("0") << Propeller::Star << true << UploadOutcome::Loaded
            << "Таблица для винта №0 уже есть. Заменить?" << 1;
        // The older software gets the place in the frame, not in the command, so the command byte
        // still depends on the propeller. The list has one entry, which makes index 1 the first
        // free place.
        QTest::newRow("black keeps its command byte")
            << Places{201} << QByteArray("17") << Propeller::Black << false << UploadOutcome::Loaded
            << QString() << 1;
    }

    void olderSoftware()
    {
        QFETCH(Places, held);
        QFETCH(QByteArray, number);
        QFETCH(Propeller, propeller);
        QFETCH(bool, answerYes);
        QFETCH(UploadOutcome, outcome);
        QFETCH(QString, question);
        QFETCH(int, placeByte);

        UnitBench bench;
        // The callback changes the simulated unit's configuration: older software, with its place
        // list taken from the row.
        QVERIFY(bench.start([&](sim::DeviceConfig &c) {
            c.oldSoftware = true;
            c.memory.placeNumbers = placesOf(held);
        }));
        LinkState link;
        bench.prepare(link);
        QVERIFY(ConnectMeasuringUnit(link));
        TablesState tables;
        UploadRequest request;
        request.path = tableFile(bench, number);
        request.propeller = propeller;
        request.oldSoftware = true;
        request.typed = {true, "300"}; // typed numbers belong to the current software only
        QStringList asked;
        const UploadResult result = UploadTable(link, tables, request, [&](quint16 n) {
            asked << TableTexts::replaceQuestion(n);
            return answerYes;
        });
        QCOMPARE(result.outcome, outcome);
        // Comparing the whole list catches a question that was asked twice, or asked where none
        // was expected, as well as a wrong text.
        QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList{question});
        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());

        // After a refusal the unit has seen the place list request 0x1B and nothing more, so its
        // stored table cannot have been touched.
        if (placeByte < 0) {
            QCOMPARE(bench.afterProbe(), QByteArray("\x1B"));
            return;
        }
        // The text names the number from the file; the typed 300 must not show up in it.
        QCOMPARE(uploadText(result, true),
                 QStringLiteral("ТАБЛИЦА ДЛЯ ВИНТА №%1 ЗАГРУЖЕНА").arg(QString(number)));
        const sim::Observed seen = bench.unit->observed();
        QCOMPARE(int(seen.lastLoadCommand), int(loadCommandFor(propeller)));
        // One byte longer than the frame for the current software: the place byte goes in front,
        // which moves the table number to offset 1.
        QCOMPARE(seen.lastLoadFrame.size(), 41);
        QCOMPARE(int(quint8(seen.lastLoadFrame[0])), placeByte);
        QVERIFY(seen.lastLoadIntact); // CRC over the place byte and table bytes 0..37
        QCOMPARE(le16(seen.lastLoadFrame, 1), quint16(number.toUInt()));
        // Looks into the simulated unit's memory as well, to see that the number was stored at the
        // place the frame named.
        QCOMPARE(bench.unit->memory().placeNumbers[placeByte], quint16(number.toUInt()));
    }

    // A full unit: the load waits with the link open; the pick finishes it.
    void fullUnitPlaceChoice_data()
    {
        // A command reply of 0x30 lets the load go on and 0x31 stops it. A wrong data reply counts
        // as NoConfirmation here, whereas the same reply gives DataCorrupted in failures_data,
        // where UploadTable sends the data.
        QTest::addColumn<int>("commandReply");
        QTest::addColumn<int>("dataReply");
        QTest::addColumn<PlaceOutcome>("outcome");
        QTest::newRow("loaded") << 0x30 << -1 << PlaceOutcome::Loaded;
        QTest::newRow("command refused") << 0x31 << -1 << PlaceOutcome::CommandNotAcknowledged;
        QTest::newRow("data answered wrongly") << 0x30 << 0x31 << PlaceOutcome::NoConfirmation;
    }

    void fullUnitPlaceChoice()
    {
        QFETCH(int, commandReply);
        QFETCH(int, dataReply);
        QFETCH(PlaceOutcome, outcome);

        UnitBench bench;
        QVERIFY(bench.start([&](sim::DeviceConfig &c) {
            c.oldSoftware = true;
            c.memory.placeNumbers = placesOf(fullUnit());
            c.faults.commandReply = commandReply;
            c.faults.dataReply = dataReply;
        }));
        LinkState link;
        bench.prepare(link);
        QVERIFY(ConnectMeasuringUnit(link));
        TablesState tables;
        UploadRequest request;
        request.path = tableFile(bench, "17");
        request.oldSoftware = true;
        bool asked = false;
        const UploadResult result = UploadTable(link, tables, request, [&](quint16) {
            // A full unit that does not hold 17 has nothing to replace, so this callback must stay
            // unused; the flag proves it.
            asked = true;
            return true;
        });
        QCOMPARE(result.outcome, UploadOutcome::PlaceChoicePending);
        QVERIFY(!asked);
        // Unlike the outcomes in the other tests, this one keeps the link open, because
        // SendPlaceChoice goes on with the same connection.
        QVERIFY(link.Connected);
        QVERIFY(link.port.isOpen());
        // The list read from the unit is kept in the TablesState, where the choice of a place can
        // be made from it. Up to here the list request is the one thing sent.
        QCOMPARE(tables.SlotNumbers, placesOf(fullUnit()));
        QCOMPARE(bench.afterProbe(), QByteArray("\x1B"));

        QCOMPARE(SendPlaceChoice(link, tables, 6), outcome);
        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());
        // The number of the waiting table can still be asked for after the choice, whether the
        // load worked or failed.
        QCOMPARE(pendingTableNumber(tables), quint16(17));
        const QByteArray sent = bench.afterProbe();
        // The bytes of both stages are in one record: 0x1B from UploadTable, then 0x1C from
        // SendPlaceChoice. The request names no propeller, and 0x1C is the command the star rows
        // above expect.
        QCOMPARE(sent.mid(0, 2), QByteArray("\x1B\x1C"));
        if (outcome == PlaceOutcome::CommandNotAcknowledged) {
            QCOMPARE(sent.size(), 2); // nothing after the refused command
            return;
        }
        // A wrong data reply comes after the frame has arrived, so the frame is checked for that
        // outcome too; the stored number is checked for a successful load alone.
        const sim::Observed seen = bench.unit->observed();
        QCOMPARE(seen.lastLoadFrame.size(), 41);
        QCOMPARE(int(quint8(seen.lastLoadFrame[0])), 6); // entry 6 is place 7
        QVERIFY(seen.lastLoadIntact);
        if (outcome == PlaceOutcome::Loaded)
            QCOMPARE(bench.unit->memory().placeNumbers[6], quint16(17));
    }

    // Every failure of the exchange ends with the link closed.
    void failures_data()
    {
        QTest::addColumn<bool>("oldSoftware");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<UploadOutcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sentAfterProbe"); // null: not checked

        // Each row sets a single fault and leaves the others at their defaults, so the outcome can
        // be put down to that one step.
        sim::Faults nak;
        nak.commandReply = 0x31;
        QTest::newRow("command answered wrongly")
            << false << nak << UploadOutcome::CommandNotAcknowledged << "Связь прервалась"
            << QByteArray("\x1C");
        sim::Faults silentCommand;
        silentCommand.silentAt = sim::TableStep::CommandAck;
        QTest::newRow("command not answered")
            << false << silentCommand << UploadOutcome::CommandNotAcknowledged << "Связь прервалась"
            << QByteArray("\x1C");
        sim::Faults badData;
        badData.dataReply = 0x31;
        QTest::newRow("data answered wrongly")
            << false << badData << UploadOutcome::DataCorrupted
            << "ЛОРТ ИЗВЕЩАЕТ ОБ ИСКАЖЕНИИ ПРИНЯТЫХ ДАННЫХ" << QByteArray();
        // For the command, silence and a wrong answer end in the same outcome. For the data they
        // are told apart: a wrong answer means corrupted data, silence means no confirmation.
        sim::Faults silentData;
        silentData.silentAt = sim::TableStep::DataAck;
        QTest::newRow("data not acknowledged")
            << false << silentData << UploadOutcome::NoConfirmation << "НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛОРТ"
            << QByteArray();
        // The answer to the list request stops after 11 bytes. With an incomplete list no place
        // can be decided, so no load command may follow the 0x1B.
        sim::Faults shortList;
        shortList.stopAfterBytes = 11;
        QTest::newRow("place list broken off") << true << shortList << UploadOutcome::ListBroken
                                               << "Связь прервалась" << QByteArray("\x1B");
    }

    void failures()
    {
        QFETCH(bool, oldSoftware);
        QFETCH(sim::Faults, faults);
        QFETCH(UploadOutcome, outcome);
        QFETCH(QString, text);
        QFETCH(QByteArray, sentAfterProbe);

        UnitBench bench;
        QVERIFY(bench.start([&](sim::DeviceConfig &c) {
            c.oldSoftware = oldSoftware;
            c.faults = faults;
        }));
        LinkState link;
        bench.prepare(link);
        QVERIFY(ConnectMeasuringUnit(link));
        TablesState tables;
        UploadRequest request;
        request.path = tableFile(bench, "17");
        request.oldSoftware = oldSoftware;
        // No callback is needed: the one row with older software breaks off in the list, before a
        // replace question could arise.
        const UploadResult result = UploadTable(link, tables, request, nullptr);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(uploadText(result, oldSoftware), text);
        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());
        // A null array means "not checked", while an empty one would demand that nothing was sent;
        // isNull keeps the two apart where isEmpty would not.
        if (!sentAfterProbe.isNull())
            QCOMPARE(bench.afterProbe(), sentAfterProbe);
    }

    // Files are checked before anything is sent; without a unit only a build is possible.
    void fileAndConnection_data()
    {
        QTest::addColumn<bool>("withUnit");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("characteristic");
        QTest::addColumn<UploadOutcome>("outcome");

        BuiltTable built;
        ParseCharacteristic(characteristic("17"), QLatin1Char(','), built);
        // This constructor copies the 40 bytes, so the rows do not depend on the local table.
        const QByteArray good(reinterpret_cast<const char *>(built.table.data()), 40);
        QByteArray corrupted = good;
        // Flips one bit and keeps the length, so the file passes as a table by its size and is
        // refused as Corrupted instead of FormatError.
        corrupted[10] = char(corrupted[10] ^ 0x40);

        QTest::newRow("39-byte table")
            << true << good.left(39) << false << UploadOutcome::FormatError;
        QTest::newRow("corrupted table") << true << corrupted << false << UploadOutcome::Corrupted;
        QTest::newRow("bad characteristic")
            << true << QByteArray("17\n1,2,3\n") << true << UploadOutcome::FormatError;
        // The same text builds a table when the request calls it a characteristic: the request's
        // flag, not the content, decides how a file is read.
        QTest::newRow("characteristic read as table under entry 1")
            << true << characteristic("17") << false << UploadOutcome::FormatError;
        // Without a unit a finished table file leaves nothing to do, but a characteristic can
        // still be turned into a table file.
        QTest::newRow("no unit, table file")
            << false << good << false << UploadOutcome::LoadImpossible;
        QTest::newRow("no unit, characteristic")
            << false << characteristic("17") << true << UploadOutcome::TableFileCreated;
    }

    void fileAndConnection()
    {
        QFETCH(bool, withUnit);
        QFETCH(QByteArray, content);
        QFETCH(bool, characteristic);
        QFETCH(UploadOutcome, outcome);

        UnitBench bench;
        QVERIFY(bench.start(nullptr, withUnit));
        LinkState link;
        bench.prepare(link);
        QStringList status;
        link.ui.status = [&](const QString &text) { status << text; };
        // The rows without a unit go on with a link that failed to connect; UploadTable has to
        // cope with that state.
        QCOMPARE(ConnectMeasuringUnit(link), withUnit);
        QCOMPARE(status.last(), withUnit ? "СОЕДИНЕНИЕ УСТАНОВЛЕНО" : "НЕТ СОЕДИНЕНИЯ");

        const QString path = bench.workPath(characteristic ? "prop.txt" : "v17.tbl");
        QVERIFY(writeFile(path, content));
        TablesState tables;
        UploadRequest request;
        request.path = path;
        request.characteristic = characteristic;
        const UploadResult result = UploadTable(link, tables, request, nullptr);
        QCOMPARE(result.outcome, outcome);
        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());
        // An empty record shows that a bad file is refused before even a command or list request
        // goes out.
        if (withUnit)
            QCOMPARE(bench.afterProbe(), QByteArray());
        if (outcome == UploadOutcome::TableFileCreated) {
            QCOMPARE(uploadText(result, false),
                     QStringLiteral("Создан файл") + bench.work.path() + "/v17.tbl");
            // The name v17.tbl comes from the number 17 inside the characteristic, not from the
            // name prop.txt.
            QCOMPARE(readFile(bench.workPath("v17.tbl")).size(), 40);
        }
    }

    void typedNumberValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        // 3 is the smallest number accepted; 0, 1 and 2 are the ones sent for black, red and star
        // when no number is typed. Leading zeros do not matter.
        QTest::newRow("003") << "003" << 3;
        QTest::newRow("999") << "999" << 999;
        QTest::newRow("002") << "002" << -1;
        QTest::newRow("0") << "0" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("not digits") << "1a" << -1;
    }

    void typedNumberValue()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        int got = -1;
        // The tirel:: prefix is needed, because inside the class the plain name means this test
        // slot.
        QCOMPARE(tirel::typedNumberValue(text, &got), value >= 0);
        if (value >= 0)
            QCOMPARE(got, value);
    }

    void readback_data()
    {
        QTest::addColumn<bool>("black");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<ReadbackOutcome>("outcome");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("content");

        // Number 0 is written as 0xD7, the letter Ч in CP1251. 1234.5678 is expected as 1234,570
        // and not 1234,568, so it is rounded before the three decimals are written; 0.0001 ends up
        // as 0,000.
        QTest::newRow("Ч") << true << -1 << ReadbackOutcome::Done << "СЧИТЫВАНИЕ ЗАВЕРШЕНО"
                           << QByteArray("\xD7\r\n12,500\r\n1234,570\r\n0,000\r\n-4,000\r\n"
                                         "5,000\r\n6,000\r\n7,000\r\n8,000\r\n9,000\r\n");
        QTest::newRow("К with a typed number")
            << false << -1 << ReadbackOutcome::Done << "СЧИТЫВАНИЕ ЗАВЕРШЕНО"
            << QByteArray("101\r\n1,000\r\n2,000\r\n3,000\r\n4,000\r\n5,000\r\n6,000\r\n"
                          "7,000\r\n8,000\r\n9,000\r\n");
        // The earlier file is replaced only by a whole answer.
        QTest::newRow("20 bytes only") << true << 20 << ReadbackOutcome::Broken
                                       << "СВЯЗЬ ОБОРВАЛАСЬ" << QByteArray("old content");
    }

    void readback()
    {
        QFETCH(bool, black);
        QFETCH(int, stopAfter);
        QFETCH(ReadbackOutcome, outcome);
        QFETCH(QString, status);
        QFETCH(QByteArray, content);

        UnitBench bench;
        QVERIFY(bench.start([&](sim::DeviceConfig &c) {
            // The two stored tables differ in number and values, so reading the wrong one cannot
            // pass.
            c.memory.tableCh = storedTable(0, {12.5f, 1234.5678f, 0.0001f, -4, 5, 6, 7, 8, 9});
            c.memory.tableK = storedTable(101, {1, 2, 3, 4, 5, 6, 7, 8, 9});
            c.faults.stopAfterBytes = stopAfter;
        }));
        // The file of the other propeller must survive, which shows that a read-back writes under
        // its own name.
        const QString other = bench.workPath(readbackFileName(!black));
        QVERIFY(writeFile(other, "untouched"));
        QVERIFY(writeFile(bench.workPath(readbackFileName(black)), "old content"));
        LinkState link;
        bench.prepare(link);
        QStringList shown;
        link.ui.status = [&](const QString &text) { shown << text; };

        QCOMPARE(ReadTableBack(link, black), outcome);
        // The list starts with the connection texts although the test did not connect:
        // ReadTableBack does that itself.
        QCOMPARE(shown, (QStringList{"проверка связи", "СОЕДИНЕНИЕ УСТАНОВЛЕНО",
                                     "выполняется считывание", status}));
        QCOMPARE(readFile(bench.workPath(readbackFileName(black))), content);
        QCOMPARE(readFile(other), QByteArray("untouched"));
        // One request byte is sent, 0x20 for the black table and 0x21 for the red one.
        QCOMPARE(bench.afterProbe(), QByteArray(1, black ? '\x20' : '\x21'));
        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());
    }

    void readbackWithoutUnitLeavesTheFile()
    {
        UnitBench bench;
        QVERIFY(bench.start(nullptr, false));
        QVERIFY(writeFile(bench.workPath("red_vint.txt"), "old content"));
        LinkState link;
        bench.prepare(link);
        QCOMPARE(ReadTableBack(link, false), ReadbackOutcome::NoConnection);
        QCOMPARE(readFile(bench.workPath("red_vint.txt")), QByteArray("old content"));
    }

    // What the current software was loaded with is what it reads back.
    void loadedTableReadsBack()
    {
        UnitBench bench;
        QVERIFY(bench.start(nullptr));
        LinkState link;
        bench.prepare(link);
        QVERIFY(ConnectMeasuringUnit(link));
        TablesState tables;
        UploadRequest request;
        request.path = tableFile(bench, "17");
        request.propeller = Propeller::Black;
        QCOMPARE(UploadTable(link, tables, request, nullptr).outcome, UploadOutcome::Loaded);
        // The upload has closed the link, so this works because the read-back opens its own
        // connection.
        QCOMPARE(ReadTableBack(link, true), ReadbackOutcome::Done);
        const QByteArray text = readFile(bench.workPath("black_vint.txt"));
        // The first line is Ч and not 17, since the upload for black replaced the file's number
        // with 0.
        QVERIFY(text.startsWith("\xD7\r\n1,500\r\n2,500\r\n"));
    }

    // `tirel table` runs the same exchanges, answering the replace question itself.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Places>("held"); // empty: current unit software
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");    // end of standard output: the file written
        QTest::addColumn<QString>("err");    // among the status texts on standard error
        QTest::addColumn<int>("frameFirst"); // place byte (older) or number low byte; -1: none

        const QStringList load = {"table", "load", "prop.txt"};
        QTest::newRow("characteristic with a typed number")
            << load + QStringList{"--propeller", "red", "--number", "101"} << Places{} << 0
            << "/v17.tbl"
            << "ТАБЛИЦА ДЛЯ ВИНТА №101 ЗАГРУЖЕНА" << 101;
        // The number is refused before a table file is written or a byte is sent, hence the empty
        // output and the exit code 2.
        QTest::newRow("number field below 3")
            << load + QStringList{"--propeller", "red", "--number", "002"} << Places{} << 2
            << QString() << "недопустимое значение" << -1;
        QTest::newRow("held number replaced")
            << load + QStringList{"--propeller", "star", "--old-software", "--port", "COM3"}
            << Places{201, 202, 203, 204, 17} << 0 << "/v17.tbl"
            << "ТАБЛИЦА ДЛЯ ВИНТА №17 ЗАГРУЖЕНА" << 4;
        // Exit code 3 reports that a place has to be chosen. The table file is built all the same,
        // and the error stream lists the places; place 20 holds number 220.
        QTest::newRow("full unit without a place")
            << load + QStringList{"--propeller", "star", "--old-software"} << fullUnit() << 3
            << "/v17.tbl"
            << "20\t220" << -1;
        // The option counts places from 1, the frame from 0: place 7 is sent as 6.
        QTest::newRow("full unit, place 7")
            << load + QStringList{"--propeller", "black", "--old-software", "--place", "7"}
            << fullUnit() << 0 << "/v17.tbl"
            << "ТАБЛИЦА ДЛЯ ВИНТА №17 ЗАГРУЖЕНА" << 6;
        QTest::newRow("read back")
            << QStringList{"table", "read", "black"} << Places{} << 0 << "/black_vint.txt"
            << "СЧИТЫВАНИЕ ЗАВЕРШЕНО" << -1;
        QTest::newRow("unit speed only") << QStringList{"table", "read", "red", "--speed", "19200"}
                                         << Places{} << 2 << QString() << "115200" << -1;
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(Places, held);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, frameFirst);
        const QString tool = tirel::test::buildPath(QStringLiteral("/tirel"));
        if (!QFile::exists(tool))
            QSKIP("the tirel tool is not built");

        UnitBench bench;
        QVERIFY(bench.start([&](sim::DeviceConfig &c) {
            // An empty list selects the current software; placesOf then gives 20 free places.
            c.oldSoftware = !held.isEmpty();
            c.memory.placeNumbers = placesOf(held);
        }));
        QVERIFY(writeFile(bench.workPath("prop.txt"), characteristic("17")));
        QProcess tirel;
        tirel.setWorkingDirectory(bench.work.path());
        tirel.start(tool, args);
        QVERIFY(tirel.waitForFinished(60000));
        const QString stdOut = QString::fromLocal8Bit(tirel.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(tirel.readAllStandardError());
        QCOMPARE(tirel.exitCode(), exitCode);
        // The last output line is compared by its end, because the folder in front of the file
        // name changes from run to run.
        if (!out.isEmpty())
            QVERIFY2(stdOut.trimmed().split(QLatin1Char('\n')).last().endsWith(out),
                     qPrintable(stdOut));
        else
            QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
        if (!err.isEmpty())
            QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
        const sim::Observed seen = bench.unit->observed();
        // The first frame byte has two meanings: the place for older software, the low byte of the
        // number for the current one, where 101 fits in a single byte.
        if (frameFirst >= 0)
            QCOMPARE(int(quint8(seen.lastLoadFrame[0])), frameFirst);
        else
            QVERIFY(seen.lastLoadFrame.isEmpty());
        if (args[1] == QLatin1String("read") && exitCode == 0)
            QVERIFY(readFile(bench.workPath("black_vint.txt")).startsWith("\xD7\r\n"));
    }
};

// The test shows no window, so an application object without a GUI is enough to run the event
// loop.
QTEST_GUILESS_MAIN(TestTableUpload)
#include "tst_tableupload.moc"
