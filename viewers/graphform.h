#pragma once

#include "archive/chartscale.h"
#include "ui/appstate.h"
#include "viewers/workfileview.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>

class QCategoryAxis;
class QChart;
class QImage;
class QIODevice;
class QChartView;
class QFrame;
class QLabel;
class QLineSeries;
class QPrinter;
class QToolButton;
class QValueAxis;

namespace tirel {

class Prompts;
class GraphChartView;

// The flow chart window of the archive in smalltmp.dat.
class TGraphForm : public QDialog {
    Q_OBJECT

public:
    TGraphForm(AppState &app, Prompts &prompts, QWidget *parent = nullptr);
    ~TGraphForm() override;

    // Handlers; public so that tests can drive the window step by step.
    void FormShow();
    void TimerTimer();
    void btnPrintClick();
    void btnSaveChartClick();
    void ChartZoom();
    void ChartUndoZoom();
    void btnUndoZoomClick();
    void btnHeadingClick();
    void btnTextClick();
    void btnCloseClick();
    void FormClose();

    // Prints the chart on one landscape page of `printer`, leaving its orientation as it was.
    // False when the printer cannot be painted on.
    bool printChart(QPrinter &printer);

    // The chart as the window shows it, at the chart's size times `scale` (2 for slides).
    QImage chartImage(qreal scale) const;
    // The chart on one landscape A4 page of a PDF written to `out`.
    bool writeChartPdf(QIODevice &out);
    // Filter entries of the "сохранить график" dialog; the second is the PNG at twice the size.
    static QString saveChartFilter()
    {
        return QStringLiteral("рисунок PNG|*.png|рисунок PNG, вдвое крупнее (для слайдов)|*.png|"
                              "документ PDF|*.pdf");
    }

    // The time position of the record with `index` of the shown archive.
    QDateTime recordTime(quint32 index) const;

    QChart *chart() const { return m_chart; }
    QChartView *chartView() const;
    // The series draws a reduced set of points where they are denser than the pixels.
    QLineSeries *series() const { return m_series; }
    // Every point plotted, in time order (made on request: the window keeps only the values).
    QList<QPointF> plottedPoints() const { return m_points.points(); }
    qint64 plottedCount() const { return m_points.size(); }
    QCategoryAxis *flowAxis() const { return m_axisY; }
    // The visible time span, as wall-clock times of the records.
    QDateTime timeMin() const;
    QDateTime timeMax() const;
    void setTimeRange(const QDateTime &from, const QDateTime &to);
    // The labels the axes show now, left to right and bottom to top.
    QStringList timeLabels() const;
    QStringList flowLabels() const;
    qint64 timeStepSeconds() const { return m_timeStep; }
    double flowStep() const { return m_flowStep; }
    QToolButton *undoZoomButton() const { return m_btnUndoZoom; }
    QToolButton *saveChartButton() const { return m_btnSaveChart; }
    QLabel *panelMsg() const { return m_panelMsg; }
    bool plotPending() const { return m_timer.isActive(); }
    double maxFlow() const { return m_maxFlow; }
    double savedIncrement() const { return m_savedIncrement; }
    QDateTime t0() const { return m_t0; }
    QDateTime t1() const { return m_t1; }
    qint64 recordCount() const { return m_recordCount; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QFrame *buildButtonPanel();
    void buildChart();
    void buildChartView();
    QToolButton *addButton(const QString &name, const QString &hint, const QIcon &icon);
    bool readShow(QString *error);
    void setFlowAxis(double maxFlow);
    void restoreRanges();
    void relabelTime();
    void relabelFlow();
    int timeLabelsThatFit() const;
    void setBusy(bool busy) { m_busy.set(busy); }
    void updateDrawnPoints();

    AppState &m_app;
    Prompts &m_prompts;

    QChart *m_chart = nullptr;
    GraphChartView *m_chartView = nullptr;
    QLineSeries *m_series = nullptr;
    QCategoryAxis *m_axisY = nullptr;
    QCategoryAxis *m_axisX = nullptr; // milliseconds of naive wall-clock time (Qt::UTC)
    QToolButton *m_btnPrint = nullptr;
    QToolButton *m_btnSaveChart = nullptr;
    QToolButton *m_btnUndoZoom = nullptr;
    QToolButton *m_btnHeading = nullptr;
    QToolButton *m_btnText = nullptr;
    QToolButton *m_btnClose = nullptr;
    QLabel *m_panelMsg = nullptr;
    QTimer m_timer;
    std::unique_ptr<QPrinter> m_printer;

    // From the last show.
    QByteArray m_archive;              // the whole work file
    chartscale::RecordSeries m_points; // every record, in time order
    quint8 m_kind = 0;
    int m_recordWidth = 3;
    std::array<quint8, 4> m_startStamp{};
    quint16 m_recordPeriod = 1;
    int m_firstRecordIndex = 0;
    qint64 m_recordCount = 0;
    double m_maxFlow = 0.0;
    bool m_fitFlowAxis = false; // no usable maximum flow: the plotting fits the axis to the data
    double m_savedIncrement = 0.0;
    QString m_savedFormat;
    QChar m_separator = QLatin1Char(',');
    double m_flowStep = 0.0;
    qint64 m_timeStep = 0;
    bool m_relabellingTime = false;
    bool m_relabellingFlow = false;
    QDateTime m_t0; // registration start and end, naive wall-clock times
    QDateTime m_t1;
    QDateTime m_axisT0; // the time axis at show: the registration, or a minute for none
    QDateTime m_axisT1;
    BusyCursor m_busy;
};

} // namespace tirel
