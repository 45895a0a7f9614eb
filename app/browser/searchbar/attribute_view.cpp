/*
 * Shows a popup over an anchor widget, with a search field on top and a scroll area holding an
 * AttributeSelectionWidget below. The field starts from the given query, and each edit is
 * re-emitted as queryChanged; the content filters its chips by the same field. popUp places and
 * sizes the frame. fitHeight then sets the height from the content's height for the current width,
 * capped by kMaxHeight and the screen. An event filter on the content calls fitHeight again on
 * each layout request, so the popup follows its rebuilt chips.
 */
#include "app/browser/searchbar/attribute_view.h"

#include "app/browser/searchbar/attribute_selection_widget.h"
#include "app/browser/searchbar/search_field_frame.h"
#include "app/shell/theme_palette.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvan::app {

namespace {

// Lower bound for the popup width when the anchor is narrower.
constexpr int kMinWidth = 280;

}  // namespace

AttributeView::AttributeView(QuerySelectionNotifier& selection, const QString& query,
                             QWidget* anchor)
    : QFrame(anchor, Qt::Popup), _anchor(anchor)
{
    // Closing deletes the view, so holders must not keep a plain pointer to it across a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("attributeView"));
    auto* column = new QVBoxLayout(this);
    // The one-pixel margins leave room for the border drawn in paintEvent.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // The anchor's bar while the view is open: plain, 50 high, 16 pixels at each side.
    auto* bar = new SearchFieldFrame(SearchFieldFrame::Shape::plain, this);
    bar->setFixedHeight(kBarHeight);
    _query = bar->addLineEdit(QStringLiteral("Attributes selection"));
    _query->setText(query);
    bar->finish(16);
    column->addWidget(bar);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // _query is handed to the content, which reads it on every rebuild; both are owned under this
    // frame.
    _content = new AttributeSelectionWidget(selection, _query);
    _scroll->setWidget(_content);
    // On the view's own fill (setWidget turns the content's background on).
    _content->setAutoFillBackground(false);
    _content->installEventFilter(this);
    column->addWidget(_scroll);

    connect(_query, &QLineEdit::textChanged, this, &AttributeView::queryChanged);
}

void AttributeView::popUp()
{
    const int width = std::max(_anchor->width(), kMinWidth);
    // The view's top-left sits on the anchor's top-left in global coordinates.
    move(_anchor->mapToGlobal(QPoint(0, 0)));
    // Starts as tall as the bar plus the two border pixels; fitHeight then adds the content.
    resize(width, kBarHeight + 2);
    show();
    fitHeight();  // the content measures once shown
    _query->setFocus(Qt::PopupFocusReason);
}

void AttributeView::fitHeight()
{
    // Width for the content: the frame minus two border pixels and a scrollbar's width, reserved
    // even when no scrollbar shows; for example 300 - 2 - 12 = 286 if the hint is 12.
    const int inner = width() - 2 - _scroll->verticalScrollBar()->sizeHint().width();
    _content->layout()->activate();  // rebuilt sections measure only once laid out
    // heightForWidth returns -1 when the content has no height-for-width layout, so the size hint
    // is used instead.
    const int contentHeight = _content->heightForWidth(inner) > 0 ? _content->heightForWidth(inner)
                                                                  : _content->sizeHint().height();
    int limit = kMaxHeight;
    if (const QScreen* screen = _anchor->screen()) {
        // Kept on the screen below the anchor; the content scrolls.
        limit =
            std::min(limit, std::max(kBarHeight + 100, screen->availableGeometry().bottom() - y()));
    }
    // Bar plus border plus content, for example 50 + 2 + 300 = 352, unless the limit is lower.
    setFixedHeight(std::min(limit, kBarHeight + 2 + contentHeight));
}

bool AttributeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _content && event->type() == QEvent::LayoutRequest) {
        fitHeight();
    }
    // The filter only observes; every event still goes on to the content.
    return QFrame::eventFilter(watched, event);
}

void AttributeView::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = currentColorScheme();
    QPainter p(this);
    p.fillRect(rect(), c.onInverseSurface);
    p.setPen(c.outlineVariant);
    // Shrunk by one pixel at the right and bottom so the one-pixel outline stays inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AttributeView::keyPressEvent(QKeyEvent* event)
{
    // Escape and Back close the view, which emits closed and then deletes it; other keys go to
    // QFrame.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void AttributeView::closeEvent(QCloseEvent* event)
{
    // Emitted before the base handler runs, so receivers still see a live view.
    emit closed();
    QFrame::closeEvent(event);
}

}  // namespace sorvan::app
