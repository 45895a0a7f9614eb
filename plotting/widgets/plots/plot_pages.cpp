/*
 * Stacks a loading indicator, the plot and an error label in the owner's layout so one shows at a
 * time. showPlot and showError switch pages, and the queries compare the current page, so
 * errorText is empty unless the error page shows.
 */
#include "plotting/widgets/plots/plot_pages.h"

#include <QStackedLayout>

#include "common/bounded_text.h"
#include "plotting/widgets/graph_widget/loading_indicator.h"
#include "plotting/widgets/labels/message_label.h"

namespace sorvan::plot {

PlotPages::PlotPages(QWidget* owner, QWidget* plot)
    : _pages(new QStackedLayout(owner)),
      _loading(createLoadingIdicator(QStringLiteral("processing graph ..."), owner)),
      _plot(plot),
      _error(new MessageLabel(owner))
{
    _error->setAlignment(Qt::AlignCenter);
    _pages->addWidget(_loading);
    _pages->addWidget(_plot);
    _pages->addWidget(_error);
    // Loading is the first page; isLoading stays true until showPlot or showError switches away.
    _pages->setCurrentWidget(_loading);
}

void PlotPages::showPlot()
{
    _pages->setCurrentWidget(_plot);
}

void PlotPages::showError(const QString& message)
{
    // A job's failure may quote the file's texts.
    _error->setMessage(boundedText(message, kShownMessageLength));
    _pages->setCurrentWidget(_error);
}

bool PlotPages::isLoading() const
{
    return _pages->currentWidget() == _loading;
}

bool PlotPages::showsPlot() const
{
    return _pages->currentWidget() == _plot;
}

QString PlotPages::errorText() const
{
    // Reads the label only while it is current, so text left from an earlier error is not
    // returned.
    return _pages->currentWidget() == _error ? _error->text() : QString();
}

}  // namespace sorvan::plot
