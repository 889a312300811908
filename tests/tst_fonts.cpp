#include "ui/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

using namespace tirel;

// The windows' faces on a machine that may lack "Courier New" and "Arial" (this one, a Linux
// desktop, a Wine prefix): each still resolves to one face of its kind that draws a whole
// report line, Cyrillic and digits alike, so no line mixes faces.
class TstFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void facesKeepTheirKind_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("family"); // named first, as the windows ask for it
        QTest::addColumn<bool>("fixedPitch");

        QTest::newRow("report") << FixedFont(12) << "Courier New" << true;
        QTest::newRow("report, bold") << FixedFont(12, QFont::Bold) << "Courier New" << true;
        QTest::newRow("main window") << FixedFont() << "Courier New" << true;
        QTest::newRow("chart title") << SansFont(-1, QFont::Bold) << "Arial" << false;
        QTest::newRow("chart labels") << SansFont(10) << "Arial" << false;
    }

    void facesKeepTheirKind()
    {
        QFETCH(QFont, font);
        QFETCH(QString, family);
        QFETCH(bool, fixedPitch);

        QCOMPARE(font.families().constFirst(), family);
        const QFontInfo resolved(font);
        QVERIFY2(QFontDatabase::families().contains(resolved.family()),
                 qPrintable(resolved.family()));
        QCOMPARE(resolved.fixedPitch(), fixedPitch);
        QVERIFY2(QFontDatabase::writingSystems(resolved.family()).contains(QFontDatabase::Cyrillic),
                 qPrintable(resolved.family()));

        // One face draws a whole line of the report: nothing falls back to another face.
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Cyrillic);
        QVERIFY(raw.isValid());
        const QString line = QStringLiteral("Объект: скв. 12  05.03 14:30  1,2345 м3/ч  ЁЖЩЪЫЭЮЯ");
        for (const QChar c : line)
            QVERIFY2(raw.supportsCharacter(c),
                     qPrintable(QStringLiteral("%1 lacks %2").arg(raw.familyName(), QString(c))));

        // A fixed-pitch face keeps the report's columns: a Cyrillic letter is as wide as a digit.
        if (fixedPitch) {
            const QFontMetricsF metrics(font);
            QCOMPARE(metrics.horizontalAdvance(QStringLiteral("Ж")),
                     metrics.horizontalAdvance(QStringLiteral("0")));
        }
    }
};

QTEST_MAIN(TstFonts)
#include "tst_fonts.moc"
