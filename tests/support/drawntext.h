#pragma once
// The texts a widget draws, as it draws them: the widget renders itself onto a paint device
// that keeps each run of text with the point where it starts and nothing else. A line that a
// view wraps or elides is recorded as the line it shows, so a test reads what the user reads.
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace qv::test {

struct DrawnText {
    QPointF at; // the start of its baseline, in the widget's coordinates
    QString text;
};

class DrawnTextRecorder : public QPaintDevice {
public:
    explicit DrawnTextRecorder(QSize size) : size_(size) {}
    ~DrawnTextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return &engine_; }
    const QList<DrawnText>& texts() const { return engine_.texts; }

protected:
    // A screen's device of the widget's size; what text needs of it is its size and depth.
    int metric(PaintDeviceMetric metric) const override {
        if (metric == PdmWidth || metric == PdmHeight)
            return metric == PdmWidth ? size_.width() : size_.height();
        if (metric == PdmDepth)
            return 32;
        if (metric == PdmDpiX || metric == PdmDpiY || metric == PdmPhysicalDpiX ||
            metric == PdmPhysicalDpiY)
            return 96;
        return QPaintDevice::metric(metric);
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & DirtyTransform)
                transform_ = state.transform();
        }
        // Everything but text is passed over.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            texts.append({transform_.map(at), item.text()});
        }
        Type type() const override { return User; }

        QList<DrawnText> texts;

    private:
        QTransform transform_;
    };

    QSize size_;
    mutable Engine engine_;
};

// The runs of text the widget draws, in the order it draws them.
inline QList<DrawnText> drawnTexts(QWidget* widget) {
    DrawnTextRecorder recorder(widget->size());
    widget->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    return recorder.texts();
}

// Those whose baseline starts inside the rectangle.
inline QList<DrawnText> drawnTextsIn(QWidget* widget, const QRectF& area) {
    QList<DrawnText> inside;
    for (const DrawnText& t : drawnTexts(widget))
        if (area.contains(t.at))
            inside << t;
    return inside;
}

// The lines of text drawn inside the rectangle, top to bottom: the runs on one baseline joined
// from left to right (a line may be drawn in several runs, one per font).
inline QStringList drawnLinesIn(QWidget* widget, const QRectF& area) {
    QList<DrawnText> runs = drawnTextsIn(widget, area);
    std::stable_sort(runs.begin(), runs.end(), [](const DrawnText& a, const DrawnText& b) {
        return qRound(a.at.y()) != qRound(b.at.y()) ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QStringList lines;
    int baseline = INT_MIN;
    for (const DrawnText& run : runs) {
        if (qRound(run.at.y()) != baseline)
            lines << QString();
        baseline = qRound(run.at.y());
        lines.last() += run.text;
    }
    return lines;
}

} // namespace qv::test
