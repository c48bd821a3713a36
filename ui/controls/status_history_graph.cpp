/*
 * Draws a small history plot of signal strength and TX/RX packet rates, with a legend of the
 * latest values and a rounded packet scale. AddSample replaces the TX and RX series with fresh
 * copies of the ring and appends one clamped signal value, trimming the signal deque to the ring
 * length; Clear empties all three. Both then refresh the accessible description and tooltip and
 * schedule a repaint. paintEvent asks GetShownSamples for the slot count and GetScaleTop for the
 * scale, and aligns every series so that its newest value lands on the right edge.
 */
#include "ui/controls/status_history_graph.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {

// GetShownSamples keeps this floor even after the ring is known, capped only by the ring's length.
constexpr int kMinimumSlots = 20;  // the width of the plot in samples before the ring is known
// Floor of RoundScale's result, which also keeps the divisor in paintEvent's TX/RX mapping above
// zero.
constexpr DWORD kMinimumScale = 10;
const QColor kSignalColor(46, 160, 67);
const QColor kTxColor(31, 111, 235);
const QColor kRxColor(219, 109, 40);

// The x position of sample i of n, newest at the right edge.
qreal SlotX(const QRectF& plot, int i, int slotCount) {
    // A count of 0 or 1 would divide by zero below, so a lone slot sits at the right edge.
    if (slotCount <= 1)
        return plot.right();
    // Slots are evenly spaced from edge to edge: with 20 slots on a 190-pixel plot, slot 0 is at
    // the left, slot 19 at the right, and each step is 10 pixels.
    return plot.left() + plot.width() * i / (slotCount - 1);
}

}  // namespace

CStatusHistoryGraph::CStatusHistoryGraph(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Signal and throughput history"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Sets the description here so the widget has one (all zeros, over 0 samples) before the first
    // AddSample.
    UpdateDescription();
}

void CStatusHistoryGraph::AddSample(const std::vector<DWORD>& txHistory,
                                    const std::vector<DWORD>& rxHistory, int signalPercent) {
    // The whole ring arrives each time, so the series are replaced rather than appended to.
    m_Tx = txHistory;
    m_Rx = rxHistory;
    m_Signal.push_back(std::clamp(signalPercent, 0, 100));
    // The signal history is capped at the longer ring; with empty rings it keeps only the newest
    // value (keep of 1).
    const size_t keep = std::max<size_t>({m_Tx.size(), m_Rx.size(), 1});
    while (m_Signal.size() > keep)
        m_Signal.pop_front();
    UpdateDescription();
    update();
}

void CStatusHistoryGraph::Clear() {
    m_Tx.clear();
    m_Rx.clear();
    m_Signal.clear();
    UpdateDescription();
    update();
}

// Walks 1, 2, 5, 10, 20, 50, ... and returns the first value that is at least peak and at least
// 10. Peak 0 gives 10, peak 37 gives 50, and peak 2000 gives 2000.
DWORD CStatusHistoryGraph::RoundScale(DWORD peak) {
    unsigned long long decade = 1;
    while (true) {
        for (DWORD step : {DWORD{1}, DWORD{2}, DWORD{5}}) {
            // Computed in 64 bits so that 5 times a large decade does not wrap. Once a candidate
            // passes the DWORD maximum, that maximum is returned: a peak of 4000000000 skips
            // 2000000000, and 5000000000 is too large.
            const unsigned long long top = static_cast<unsigned long long>(step) * decade;
            if (top > 0xFFFFFFFFull)
                return 0xFFFFFFFFu;
            if (top >= peak && top >= kMinimumScale)
                return static_cast<DWORD>(top);
        }
        decade *= 10;
    }
}

QString CStatusHistoryGraph::CompactCount(DWORD value) {
    const auto scaled = [](double v, const char* unit) {
        // Keeps one decimal under 100 and none from 100 up, then drops a trailing ".0": 12500
        // gives "12.5k", 20000 gives "20k", and 420000 gives "420k".
        return QString::number(v, 'f', v < 100 ? 1 : 0).remove(QRegularExpression("\\.0$")) +
               QLatin1String(unit);
    };
    // Values below 10000 are printed in full, so 9999 stays "9999".
    if (value < 10000)
        return QString::number(value);
    if (value < 1000000)
        return scaled(value / 1000.0, "k");
    if (value < 1000000000)
        return scaled(value / 1000000.0, "M");
    return scaled(value / 1000000000.0, "G");
}

int CStatusHistoryGraph::GetShownSamples() const {
    // ring is the longer of the two series; seen is the signal count, raised to at least
    // kMinimumSlots. With a ring of 60, 5 signal values give 20 and 45 values give 45; an empty
    // ring gives at least 20.
    const int ring = static_cast<int>(std::max(m_Tx.size(), m_Rx.size()));
    const int seen = std::max(kMinimumSlots, static_cast<int>(m_Signal.size()));
    return ring > 0 ? std::min(ring, seen) : seen;
}

DWORD CStatusHistoryGraph::GetScaleTop() const {
    // Only the slots the plot shows count toward the peak, so a burst that has scrolled out no
    // longer holds the scale up.
    const size_t shown = static_cast<size_t>(GetShownSamples());
    DWORD peak = 0;
    // For each series, i starts at the first of its newest shown values, or at 0 when the series
    // is shorter than that.
    for (const std::vector<DWORD>* series : {&m_Tx, &m_Rx})
        for (size_t i = series->size() > shown ? series->size() - shown : 0; i < series->size();
             ++i)
            peak = std::max(peak, (*series)[i]);
    return RoundScale(peak);
}

QSize CStatusHistoryGraph::sizeHint() const {
    return {220, 120};
}

QSize CStatusHistoryGraph::minimumSizeHint() const {
    return {160, 90};
}

void CStatusHistoryGraph::UpdateDescription() {
    // Empty histories read as 0, so the text is well formed after Clear.
    const int signal = m_Signal.empty() ? 0 : m_Signal.back();
    const DWORD tx = m_Tx.empty() ? 0 : m_Tx.back();
    const DWORD rx = m_Rx.empty() ? 0 : m_Rx.back();
    // The last number is the length of the signal history, that is, how many AddSample calls it
    // still holds.
    setAccessibleDescription(tr("Signal %1%, TX %2 packets/s, RX %3 packets/s, over %4 seconds")
                                 .arg(signal)
                                 .arg(tx)
                                 .arg(rx)
                                 .arg(m_Signal.size()));
    // The tooltip shows the same text that the screen reader gets.
    setToolTip(accessibleDescription());
}

void CStatusHistoryGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // Insetting by half a pixel centres the 1-pixel antialiased border on whole pixels instead of
    // blurring it across two.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(pal.color(QPalette::Mid));
    painter.setBrush(pal.color(QPalette::Base));
    painter.drawRoundedRect(frame, 3, 3);

    // Legend on top: the latest values in the colours of their curves.
    const QFontMetrics metrics = fontMetrics();
    // The 4 pixels of padding are 2 above the text (legend rows start at y=2) and 2 below it.
    const int legendHeight = metrics.height() + 4;
    const int signal = m_Signal.empty() ? 0 : m_Signal.back();
    const DWORD tx = m_Tx.empty() ? 0 : m_Tx.back();
    const DWORD rx = m_Rx.empty() ? 0 : m_Rx.back();
    const struct {
        QString text;
        QColor color;
    } legend[] = {{tr("Signal %1%").arg(signal), kSignalColor},
                  {tr("TX %1").arg(CompactCount(tx)), kTxColor},
                  {tr("RX %1").arg(CompactCount(rx)), kRxColor}};
    // A narrow graph (large fonts) draws the legend smaller rather than cutting it off.
    const auto legendWidth = [&](const QFontMetrics& m) {
        // Mirrors the drawing loop below: a 6-pixel left margin, then per item an 8-pixel swatch
        // plus a 3-pixel gap (11), the text, and 8 pixels before the next item.
        int total = 6;
        for (const auto& item : legend)
            total += 11 + m.horizontalAdvance(item.text) + 8;
        return total;
    };
    QFont legendFont = font();
    // Shrinks one step at a time, at most 12 steps, until the legend fits the widget width. A font
    // set in pixels stops at 7 px and one set in points stops at 5.5 pt; pixelSize is -1 for a
    // point-sized font, which picks the branch.
    for (int step = 0; step < 12 && legendWidth(QFontMetrics(legendFont)) > width(); ++step) {
        if (legendFont.pixelSize() > 0)
            legendFont.setPixelSize(std::max(7, legendFont.pixelSize() - 1));
        else
            legendFont.setPointSizeF(std::max(5.5, legendFont.pointSizeF() - 0.5));
    }
    painter.save();
    painter.setFont(legendFont);
    // Measured from the painter so the advances match the shrunk font; the axis and plot below
    // still use the widget's own metrics.
    const QFontMetrics legendMetrics = painter.fontMetrics();
    int x = 6;
    for (const auto& item : legend) {
        // The swatch is centred vertically in the legend row.
        painter.fillRect(QRect(x, 2 + (legendHeight - 8) / 2, 8, 8), item.color);
        x += 11;
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(QRect(x, 2, width() - x, legendHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         item.text);
        x += legendMetrics.horizontalAdvance(item.text) + 8;
    }
    painter.restore();

    // This is at least 10, so the division by top in drawSeries never divides by zero.
    const DWORD top = GetScaleTop();
    const QString topText = CompactCount(top) + tr("/s");
    // The left margin is wide enough for the top label plus 6 pixels; the label is right-aligned 3
    // pixels short of the plot.
    const int axisWidth = metrics.horizontalAdvance(topText) + 6;
    // The plot sits below the legend with a 4-pixel gap and stays 6 pixels from the right and
    // bottom edges.
    const QRectF plot(frame.left() + axisWidth, frame.top() + legendHeight + 4,
                      frame.width() - axisWidth - 6, frame.height() - legendHeight - 10);
    // A widget too small for a plot still shows its frame and legend.
    if (plot.width() < 4 || plot.height() < 4)
        return;

    // Grid: quarter lines, the scale's top and zero at the left.
    painter.setPen(QPen(pal.color(QPalette::Midlight), 1, Qt::DotLine));
    // Five dotted lines: the top, three quarter marks and the zero baseline.
    for (int q = 0; q <= 4; ++q) {
        const qreal y = plot.top() + plot.height() * q / 4;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(pal.color(QPalette::PlaceholderText));
    painter.drawText(
        QRectF(frame.left(), plot.top() - metrics.height() / 2.0, axisWidth - 3, metrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, topText);
    painter.drawText(QRectF(frame.left(), plot.bottom() - metrics.height() / 2.0, axisWidth - 3,
                            metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));

    const int slotCount = GetShownSamples();

    // Signal: an area on its own 0..100 scale, aligned to the newest sample.
    if (!m_Signal.empty()) {
        QPainterPath area;
        const int count = static_cast<int>(m_Signal.size());
        // AddSample trims the signal history to the ring length, and GetShownSamples never returns
        // less than the signal count, so first is at least 0. A short history starts part way
        // along so its newest value sits at the right edge.
        const int first = slotCount - count;
        // The path starts and ends on the baseline, so closing it fills the area under the curve.
        area.moveTo(SlotX(plot, first, slotCount), plot.bottom());
        for (int i = 0; i < count; ++i)
            area.lineTo(SlotX(plot, first + i, slotCount),
                        plot.bottom() - plot.height() * m_Signal[static_cast<size_t>(i)] / 100.0);
        area.lineTo(SlotX(plot, slotCount - 1, slotCount), plot.bottom());
        area.closeSubpath();
        QColor fill = kSignalColor;
        fill.setAlpha(70);
        painter.setPen(QPen(kSignalColor, 1.2));
        painter.setBrush(fill);
        painter.drawPath(area);
    }

    // TX and RX: lines on the packet scale.
    painter.setBrush(Qt::NoBrush);
    const auto drawSeries = [&](const std::vector<DWORD>& series, const QColor& color) {
        if (series.empty())
            return;
        QPainterPath line;
        // Only the newest slotCount values are drawn; skip counts the older ones left out.
        const int count = std::min(static_cast<int>(series.size()), slotCount);
        const size_t skip = series.size() - static_cast<size_t>(count);
        const int first = slotCount - count;
        for (int i = 0; i < count; ++i) {
            // A value above top is drawn at the top edge rather than outside the plot.
            const qreal value = std::min<qreal>(series[skip + static_cast<size_t>(i)], top);
            const QPointF point(SlotX(plot, first + i, slotCount),
                                plot.bottom() - plot.height() * value / top);
            if (i == 0)
                line.moveTo(point);
            else
                line.lineTo(point);
        }
        painter.setPen(QPen(color, 1.6));
        painter.drawPath(line);
    };
    // RX is drawn last, so it lies over TX where the lines cross.
    drawSeries(m_Tx, kTxColor);
    drawSeries(m_Rx, kRxColor);
}
