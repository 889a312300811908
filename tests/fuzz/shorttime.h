#pragma once

// Reads a record time back from its text, for the checks that the times written are the ones
// meant: "dd.MM hh:mm:ss", day first whatever the regional settings, in `year`. Kept apart from
// the decoder it checks, so that a slip in one is not copied into the other.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tirel {

// An invalid QDateTime when the text is not such a time.
inline QDateTime ParseShortTime(const QString &text, int year)
{
    const auto number = [](const QString &digits, int *value) {
        if (digits.isEmpty() || digits.size() > 9)
            return false;
        int v = 0;
        for (const QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            v = v * 10 + (c.unicode() - '0');
        }
        *value = v;
        return true;
    };
    const QString trimmed = text.trimmed();
    const int space = trimmed.indexOf(QLatin1Char(' '));
    if (space < 0)
        return QDateTime();
    const QStringList date = trimmed.left(space).split(QLatin1Char('.'));
    const QStringList time = trimmed.mid(space + 1).trimmed().split(QLatin1Char(':'));
    if (date.size() != 2 || time.size() != 3)
        return QDateTime();
    int v[5];
    const QString parts[5] = {date[0], date[1], time[0], time[1], time[2]};
    for (int i = 0; i < 5; ++i) {
        if (!number(parts[i], &v[i]))
            return QDateTime();
    }
    const int day = v[0], month = v[1], hour = v[2], minute = v[3], second = v[4];
    if (hour > 23 || minute > 59 || second > 59)
        return QDateTime();
    const QDate at(year, month, day);
    if (!at.isValid())
        return QDateTime();
    return QDateTime(at, QTime(hour, minute, second), Qt::UTC);
}

} // namespace tirel
