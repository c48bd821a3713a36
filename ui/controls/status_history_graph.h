// CStatusHistoryGraph: a compact history beside the Configuration page's status block. The signal
// strength (0..100 %, a filled area) and the TX and RX packets per second (two lines on a scale
// that follows the busiest second) over the samples of the adapter's throughput ring, newest at
// the right, with a legend of the latest values.
#pragma once

#include <deque>
#include <vector>

#include <QWidget>

#include "platform/win_types.h"

class CStatusHistoryGraph : public QWidget {
    Q_OBJECT
  public:
    explicit CStatusHistoryGraph(QWidget* parent = nullptr);

    // One throughput event: the ring's TX and RX samples (oldest first) and the signal now (0 while
    // not connected). The signal history is kept here, one value per event, as long as the ring.
    void AddSample(const std::vector<DWORD>& txHistory, const std::vector<DWORD>& rxHistory,
                   int signalPercent);
    // Forgets everything (another adapter became current).
    void Clear();

    const std::vector<DWORD>& GetTxHistory() const { return m_Tx; }
    const std::vector<DWORD>& GetRxHistory() const { return m_Rx; }
    const std::deque<int>& GetSignalHistory() const { return m_Signal; }
    // How many of the newest samples the plot shows: those of the ring seen while the page
    // followed the adapter (at least 20, at most the ring).
    int GetShownSamples() const;
    // The packets per second at the top of the scale: a round number at or above the busiest
    // shown sample (10 when there is no traffic).
    DWORD GetScaleTop() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A round top of scale for a peak: 1, 2 or 5 times a power of ten, at least 10.
    static DWORD RoundScale(DWORD peak);
    // A count short enough for the legend: "950", "12.5k", "420k", "2.2M".
    static QString CompactCount(DWORD value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void UpdateDescription();

    std::vector<DWORD> m_Tx;
    std::vector<DWORD> m_Rx;
    std::deque<int> m_Signal;
};
