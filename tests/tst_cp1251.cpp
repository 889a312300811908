#include "archive/cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace tirel;

// Windows-1251 by the program's own table: the same bytes on every platform, whether or not
// the Qt underneath has a codec for the code page.
class TestCp1251 : public QObject {
    Q_OBJECT

private slots:
    void everyUpperByteRoundTrips()
    {
        QSet<QChar> seen;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QByteArray byte(1, char(b));
            const QString text = fromCp1251(byte);
            QCOMPARE(text.size(), 1);
            QVERIFY2(text.front() != QLatin1Char('?'), qPrintable(QString::number(b, 16)));
            QVERIFY2(!seen.contains(text.front()), qPrintable(QString::number(b, 16)));
            seen.insert(text.front());
            QCOMPARE(toCp1251(text), byte);
        }
        // The lower half is ASCII both ways.
        QByteArray ascii;
        for (int b = 0; b < 0x80; ++b)
            ascii += char(b);
        QCOMPARE(fromCp1251(ascii), QString::fromLatin1(ascii));
        QCOMPARE(toCp1251(QString::fromLatin1(ascii)), ascii);
    }

    void knownCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("capitals") << QStringLiteral("АБЯ") << QByteArray("\xC0\xC1\xDF");
        QTest::newRow("small") << QStringLiteral("абя") << QByteArray("\xE0\xE1\xFF");
        QTest::newRow("yo") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8");
        QTest::newRow("numero") << QStringLiteral("№ скважины")
                                << QByteArray("\xB9 \xF1\xEA\xE2\xE0\xE6\xE8\xED\xFB");
        QTest::newRow("unit") << QStringLiteral("м3/ч") << QByteArray("\xEC\x33/\xF7");
        QTest::newRow("ukrainian")
            << QStringLiteral("ІіЇїЄєҐґ") << QByteArray("\xB2\xB3\xAF\xBF\xAA\xBA\xA5\xB4");
        QTest::newRow("punctuation")
            << QStringLiteral("«»–—…€°±") << QByteArray("\xAB\xBB\x96\x97\x85\x88\xB0\xB1");
        QTest::newRow("crlf") << QStringLiteral("Qmax\r\n") << QByteArray("Qmax\r\n");
    }

    void knownCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
        QCOMPARE(fromCp1251(bytes), text);
    }

    void unmappableBecomesQuestionMark_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("latin") << QStringLiteral("Qmax ü м") << QByteArray("Qmax ? \xEC");
        QTest::newRow("cjk") << QStringLiteral("日本") << QByteArray("??");
        QTest::newRow("greek") << QStringLiteral("Δp") << QByteArray("?p");
        // One character beyond 16 bits is one "?", not two.
        QTest::newRow("surrogate pair")
            << QString::fromUtf8("a\xF0\x9F\x98\x80z") << QByteArray("a?z");
        QTest::newRow("lone surrogate")
            << QString(QChar(0xD800)) + QLatin1Char('x') << QByteArray("?x");
    }

    void unmappableBecomesQuestionMark()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
    }

    // Where Qt has a Windows-1251 codec of its own (ICU on Linux), the table must agree with it.
    void agreesWithSystemCodec()
    {
        QStringDecoder decoder("windows-1251");
        if (!decoder.isValid())
            QSKIP("this Qt has no Windows-1251 codec");
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (b == 0x98) // no character in the code page; codecs differ on what to give
                continue;
            const QByteArray byte(1, char(b));
            QStringDecoder one("windows-1251");
            QCOMPARE(fromCp1251(byte), QString(one.decode(byte)));
        }
    }
};

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
