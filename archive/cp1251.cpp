#include "archive/cp1251.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tirel {

QByteArray toCp1251(QStringView text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

QString fromCp1251(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

QChar operatorDecimalSeparator()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QLatin1Char(',');
    const QString sep = locale.decimalPoint();
    return sep.isEmpty() ? QLatin1Char(',') : sep.front();
}

} // namespace tirel
