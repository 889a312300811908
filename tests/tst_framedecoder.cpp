/*
 * Checks how ResultFrameDecoder rebuilds 16-bit results from three-byte frames whose first byte
 * has its top bit set. The rows feed whole byte strings to a new decoder, and a last test splits
 * one stream over several calls to look at the state kept between them.
 */
#include "protocol/framedecoder.h"

#include <QList>
#include <QTest>

using tirel::ResultFrameDecoder;

class TestFrameDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodes_data();
    void decodes();
    void keepsPartialFrameBetweenFeeds();
};

// Feeds one byte at a time and collects a value only when feed() returns true, that is, when the
// byte completes a frame. The decoder is the caller's, so an unfinished frame carries over to the
// next call.
static QList<quint16> decodeAll(ResultFrameDecoder &decoder, const QByteArray &bytes)
{
    QList<quint16> results;
    for (char c : bytes) {
        quint16 result = 0;
        if (decoder.feed(quint8(c), result))
            results << result;
    }
    return results;
}

void TestFrameDecoder::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<quint16>>("results");

    // Each byte gives seven bits, lowest group first: 0x85 0x03 0x00 is 5 + (3 << 7) = 389.
    QTest::newRow("low and mid") << QByteArray::fromHex("850300") << QList<quint16>{389};
    // 0x7F << 14 is 0x1FC000, of which 16 bits keep 0xC000; with the 1 from 0x81 that makes 49153.
    QTest::newRow("high wraps at 16 bits")
        << QByteArray::fromHex("81007f") << QList<quint16>{49153};
    QTest::newRow("all bits set") << QByteArray::fromHex("ff7f7f") << QList<quint16>{65535};
    QTest::newRow("high bit 2 is lost") << QByteArray::fromHex("800004") << QList<quint16>{0};
    QTest::newRow("zero") << QByteArray::fromHex("800000") << QList<quint16>{0};
    QTest::newRow("frames back to back")
        << QByteArray::fromHex("85030081007fff7f7f") << QList<quint16>{389, 49153, 65535};
    // The breaking byte is dropped with the frame, so it starts nothing; 0x01 0x02 are skipped.
    QTest::newRow("broken at the second byte")
        << QByteArray::fromHex("85830102850300") << QList<quint16>{389};
    QTest::newRow("broken at the third byte")
        << QByteArray::fromHex("8503810300850300") << QList<quint16>{389};
    QTest::newRow("stray bytes before the first frame")
        << QByteArray::fromHex("007f0103850300") << QList<quint16>{389};
    // Markers cancel in pairs: one starts a frame, the next breaks it and is dropped too.
    QTest::newRow("only markers") << QByteArray::fromHex("808080808080") << QList<quint16>{};
    QTest::newRow("truncated frame at the end")
        << QByteArray::fromHex("8503008503") << QList<quint16>{389};
}

void TestFrameDecoder::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<quint16>, results);
    ResultFrameDecoder decoder;
    QCOMPARE(decodeAll(decoder, bytes), results);
}

void TestFrameDecoder::keepsPartialFrameBetweenFeeds()
{
    ResultFrameDecoder decoder;
    QCOMPARE(decodeAll(decoder, QByteArray::fromHex("0085")), QList<quint16>{});
    QCOMPARE(decoder.state(), ResultFrameDecoder::ExpectSecond);
    QCOMPARE(decodeAll(decoder, QByteArray::fromHex("03")), QList<quint16>{});
    QCOMPARE(decoder.state(), ResultFrameDecoder::ExpectThird);
    // 0x00 completes 389 and 0x81 opens a new frame. Without the reset, the 0x00 0x7F fed later
    // would finish it as 49153.
    QCOMPARE(decodeAll(decoder, QByteArray::fromHex("0081")), QList<quint16>{389});
    decoder.reset();
    QCOMPARE(decoder.state(), ResultFrameDecoder::WaitingFirst);
    // After a reset the earlier groups are gone: 0x00 0x7F are stray bytes now.
    QCOMPARE(decodeAll(decoder, QByteArray::fromHex("007f")), QList<quint16>{});
}

QTEST_GUILESS_MAIN(TestFrameDecoder)
#include "tst_framedecoder.moc"
