#pragma once

#include <QString>

class QStackedLayout;
class QWidget;

namespace sorvan::plot {

class MessageLabel;

// The three faces of a plot view, one at a time in its owner: the loading indicator
// ("processing graph ...") until the first data, the plot, and the text of a failed job (plain
// text, wrapped within the plot) until the next data.
class PlotPages
{
public:
    // Lays the pages out in owner, which takes the plot widget; starts loading.
    PlotPages(QWidget* owner, QWidget* plot);

    void showPlot();
    void showError(const QString& message);

    bool isLoading() const;
    bool showsPlot() const;
    // Empty while no error is shown.
    QString errorText() const;

private:
    QStackedLayout* _pages;
    QWidget* _loading;
    QWidget* _plot;
    MessageLabel* _error;
};

}  // namespace sorvan::plot
