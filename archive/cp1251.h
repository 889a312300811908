#pragma once

#include <QByteArray>
#include <QString>

namespace tirel {

// Every text file the program writes is Windows-1251 with CR LF line ends.
QByteArray toCp1251(QStringView text);
QString fromCp1251(const QByteArray &bytes);

// The decimal separator of the operator's regional settings. The C/POSIX locale
// (no regional settings at all) falls back to the Russian comma the program is made for.
QChar operatorDecimalSeparator();

} // namespace tirel
