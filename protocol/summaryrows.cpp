#include "protocol/summaryrows.h"

#include "archive/headerdecoder.h"

namespace tirel {

bool ArchiveSet::isInside(int k) const
{
    if (k < 1 || k > ArchiveCount())
        return false;
    const ArchiveSpan s = span(k);
    return s.offset >= 0 && s.offset < download.size();
}

QByteArray ArchiveSet::archive(int k) const
{
    if (!isInside(k))
        return {};
    const ArchiveSpan s = span(k);
    return ExtractArchive(download, s.offset, s.length);
}

ArchiveSet readArchiveSet(const QByteArray &download, quint8 speedIndex, quint8 deviceKind)
{
    ArchiveSet set;
    set.download = download;
    set.table = ReadArchiveTable(download, speedIndex, deviceKind);
    if (set.ArchiveCount() > 0) {
        // The header layout of archive 1 holds for the whole set.
        const qint64 first = set.span(1).offset;
        set.ArchiveKind =
            DetectArchiveKind(set.isInside(1) ? headerAt(download, first) : ArchiveHeader{});
    }
    return set;
}

QStringList summaryTitles(quint8 archiveKind)
{
    return {QStringLiteral("№ файла"),
            archiveKind == 2 ? QStringLiteral("№ скважины") : QStringLiteral("Объект"),
            QStringLiteral("Начало"),
            QStringLiteral("Длительность"),
            QStringLiteral("Период"),
            QStringLiteral("Qmax"),
            QStringLiteral("Жидкость"),
            QStringLiteral("Dy, мм"),
            QStringLiteral("Объем сумм.")};
}

QStringList summaryRow(const ArchiveSet &set, int k, QChar decimalSeparator)
{
    QStringList row{QString::number(k)};
    if (!set.isInside(k)) {
        for (int c = 1; c < 9; ++c)
            row << QString();
        return row;
    }
    HeaderTexts t;
    DecodeArchiveHeader(headerAt(set.download, set.span(k).offset), set.ArchiveKind, t,
                        decimalSeparator);
    row << t.ObjectText << t.StartText << t.DurationText << t.PeriodText << t.MaxFlowText
        << t.LiquidText << t.DiameterText << t.VolumeText;
    return row;
}

QString archiveOutsideText(int k)
{
    return QStringLiteral("Файл №%1: адрес архива лежит за пределами считанных данных").arg(k);
}

} // namespace tirel
