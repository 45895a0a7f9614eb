#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "plotting/core/plots/axis_data.h"
#include "plotting/core/plots/plot_template.h"

namespace sorvan::plot {

// The read-out of the axis values under the pointer, in a plot's bottom-left corner: two lines,
// " x : <value> <unit>" above " y : <value> <unit>", each with its axis's engineering prefix and
// ending with an ellipsis when it does not fit. Both are empty while x is NaN (before the first
// hover). Follows the cursor position from its creation on; a plot hands it new axes with new
// data. Used by the line plot and the colour mesh alike.
class CursorTracker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 70;
    static constexpr int kHeight = 40;

    CursorTracker(CursorPosition* cursorPosition, std::shared_ptr<AxisData> xAxisData,
                  std::shared_ptr<AxisData> yAxisData, QWidget* parent = nullptr);

    void setAxes(std::shared_ptr<AxisData> xAxisData, std::shared_ptr<AxisData> yAxisData);

    // The two lines as built from the current cursor position (before eliding).
    QString xLine() const;
    QString yLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CursorPosition> _cursorPosition;
    std::shared_ptr<AxisData> _xAxisData;
    std::shared_ptr<AxisData> _yAxisData;
};

}  // namespace sorvan::plot
