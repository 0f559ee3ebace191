#pragma once
// What a caller paints through a QPainter, kept in memory and played back on another painter
// later: images as they are (shared, never encoded), shapes with their pen and brush, each
// with the painter's transform, hints and opacity at the time. A page that may still be thrown
// away (a print to a file whose run can be cancelled while it draws) is painted here first;
// a QPicture would encode every image on the way in and decode it on the way out, which for a
// large photograph costs more than printing it.
//
// Painting on it is allowed on any one thread at a time. Clipping is not kept.

#include <QPaintDevice>
#include <QRect>
#include <QSize>
#include <memory>

class QPaintEngine;
class QPainter;

namespace qv::report {

class PaintRecording : public QPaintDevice {
public:
    // A device of the page's size in pixels at its resolution.
    PaintRecording(QSize size, int dpi);
    ~PaintRecording() override;
    PaintRecording(const PaintRecording&) = delete;
    PaintRecording& operator=(const PaintRecording&) = delete;

    QPaintEngine* paintEngine() const override;
    // Paints everything recorded on the painter, through the painter's own transform.
    void play(QPainter& painter) const;
    // What the recorded painting covers, in the device's pixels.
    QRect boundingRect() const;
    bool isEmpty() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    struct Items;
    QSize size_;
    int dpi_;
    std::unique_ptr<Items> items_;
    std::unique_ptr<Engine> engine_;
};

} // namespace qv::report
