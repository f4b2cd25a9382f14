/*
 * A paint device that records instead of rendering. A QPainter opened on it gets the nested
 * Engine. The painter reports transform changes through updateState(), and the engine keeps the
 * current transform. Each line, polyline segment and text run is then appended to the recorder's
 * public `lines` and `texts`. Tests clear or read those lists between paints.
 */
#pragma once

#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>
#include <QStringList>
#include <QTextItem>
#include <QTransform>

namespace kavrel::test {

// A paint device that draws nothing and keeps what a painter asked of it: every line to be
// stroked, in device pixels, and every run of text. It claims every feature, so the painter
// hands each primitive over as it was given rather than turning it into paths first.
class PaintRecorder : public QPaintDevice {
public:
    // `m_engine` is declared after `m_size` and holds a reference back to this device. Only its
    // address is taken here, so the device does not need to be fully built yet.
    explicit PaintRecorder(QSize size) : m_size(size), m_engine(*this) {}

    QList<QLineF> lines;
    QStringList texts;

    // The const_cast is needed because QPaintDevice declares paintEngine() const but hands out a
    // mutable engine.
    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }
    QSize size() const { return m_size; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Millimetres follow from the 96 dpi given below: 254/960 is 25.4 mm per 96 pixels, so a
        // 960-pixel width reports 254 mm.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // With AllFeatures claimed, QPainter sends lines and polylines here as they are, instead
        // of emulating them as paths.
        explicit Engine(PaintRecorder &device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        // Only the transform is tracked. Pen, brush and clip changes are ignored, so recorded
        // lines carry no style.
        void updateState(const QPaintEngineState &changed) override
        {
            if (changed.state() & DirtyTransform)
                m_transform = changed.transform();
        }
        // Each segment is mapped through the current transform, so a line drawn after
        // painter.translate(10, 0) is stored 10 pixels to the right.
        void drawLines(const QLineF *segments, int count) override
        {
            for (int i = 0; i < count; ++i)
                m_device.lines << m_transform.map(segments[i]);
        }
        void drawLines(const QLine *segments, int count) override
        {
            for (int i = 0; i < count; ++i)
                m_device.lines << m_transform.map(QLineF(segments[i]));
        }
        void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
        {
            // An open polyline is strokes too.
            if (mode == PolylineMode)
                for (int i = 1; i < count; ++i)
                    m_device.lines << m_transform.map(QLineF(points[i - 1], points[i]));
        }
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawPoints(const QPointF *, int) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        // Only the string is kept, with no position or font.
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_device.texts << item.text(); }

    private:
        PaintRecorder &m_device;
        QTransform m_transform;
    };

    QSize m_size;
    Engine m_engine;
};

} // namespace kavrel::test
