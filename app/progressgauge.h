#pragma once

#include <QProgressBar>

namespace tirel {

// The main window's progress bar. Its value is the transfer's percent as the exchanges step
// it (0..100, one step per hundredth of the answer). Between those steps it shows how far the
// transfer really is: the bar is filled to the bytes received and its text counts them
// ("24 310 из 65 535"), so that a slow line (a full memory at 9600 baud moves the percent
// every 0.7 s) still shows a moving bar. During a scan it names the port and speed being
// probed, the bar filled to the share of the scan's probes already sent.
class ProgressGauge : public QProgressBar {
    Q_OBJECT

public:
    explicit ProgressGauge(QWidget *parent = nullptr);

    void setTransferred(qint64 received, qint64 total);
    void setProbing(quint8 port, quint32 baud, int attempt, int attempts);
    // Back to the plain percent bar (a new transfer, or the bar hidden).
    void clearDetail();

    // What the bar shows beside its percent (empty when only the percent), for tests.
    QString detailText() const { return m_detail; }
    // The filled share in ten-thousandths.
    int fineValue() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setDetail(qint64 part, qint64 whole, const QString &text);

    qint64 m_part = 0;
    qint64 m_whole = 0;
    QString m_detail;
};

} // namespace tirel
