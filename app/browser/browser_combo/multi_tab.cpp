/*
 * Shows the tab area above the dataset views. A strip holds a Live button and a horizontally
 * scrolling row of DatasetTab widgets, and a stacked body below shows the current dataset's
 * content or the live placeholder. OpenedDatasetsNotifier is the source of truth: onOpenedChanged
 * copies its entries, current dataset and live flag, rebuilds the tabs only when the entry list
 * changed, then picks the body page, refreshes the marks, and animates the strip to a newly
 * current tab. Clicks, wheel turns, middle clicks and Close All go to the notifier; chooseTab and
 * buildLiveTab also update the local state at once.
 */
#include "app/browser/browser_combo/multi_tab.h"

#include "app/core/browser_combo/tab_strip_rules.h"
#include "app/core/console.h"
#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"
#include "common/bounded_text.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace sorvan::app {

namespace {

constexpr int kInnerMargin = 10;
constexpr int kCloseIconSize = 14;
constexpr int kCloseButtonSize = 16;
constexpr int kFadeWidth = 18;

// A line of text that fades out at its right end when it does not fit.
void drawFadingText(QPainter& p, const QRect& box, const QString& text, const QColor& color)
{
    // Text that fits is drawn plainly. Longer text is drawn with a pen whose gradient turns
    // transparent over the box's last 18 px. The drawing rect is as wide as the whole text so it
    // is not elided, and the clip keeps it inside the box.
    const int textWidth = p.fontMetrics().horizontalAdvance(text);
    if (textWidth <= box.width()) {
        p.setPen(color);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    QLinearGradient fade(box.right() - kFadeWidth, 0, box.right(), 0);
    QColor clear = color;
    clear.setAlpha(0);
    fade.setColorAt(0, color);
    fade.setColorAt(1, clear);
    p.setPen(QPen(QBrush(fade), 1));
    p.save();
    p.setClipRect(box);
    p.drawText(QRect(box.left(), box.top(), textWidth + 1, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

bool onlyButton(const QMouseEvent* e, Qt::MouseButton button)
{
    // Requires exactly this one button held and a real mouse as the source, so chords and other
    // pointing devices are left alone.
    return e->buttons() == Qt::MouseButtons(button) &&
           e->device()->type() == QInputDevice::DeviceType::Mouse;
}

}  // namespace

namespace detail {

DatasetTab::DatasetTab(OpenedDatasetPtr entry, QWidget* parent)
    : QWidget(parent),
      _entry(std::move(entry)),
      _name(boundedText(QString::fromStdString(_entry->dataset().name())))
{
    setFixedSize(kWidth, kHeight);
    setToolTip(_name);
    _close = new IconButton(IconKind::close, QString(), this);
    _close->setIconSize(kCloseIconSize);
    _close->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    // The close button sits kInnerMargin from the right edge and is centred vertically; its click
    // means the same as a middle click.
    _close->move(kWidth - kInnerMargin - kCloseButtonSize, (kHeight - kCloseButtonSize) / 2);
    connect(_close, &QToolButton::clicked, this, &DatasetTab::closeRequested);
}

void DatasetTab::setMarked(bool marked, bool onStrip)
{
    // Nothing is repainted when neither flag changed; updateMarks calls this for every tab on each
    // notification.
    if (marked == _marked && onStrip == _markOnStrip) {
        return;
    }
    _marked = marked;
    _markOnStrip = onStrip;
    update();
}

void DatasetTab::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The path closes one pixel below the widget, with only the top corners rounded. The selected
    // tab is filled with the body's colour, so it merges with the body, or with the strip's colour
    // while the live view shows.
    if (_marked) {
        // Two rounded top corners, so the mark joins the body below.
        QPainterPath box;
        const QRectF r = rect();
        const double radius = 10;
        box.moveTo(r.left(), r.bottom() + 1);
        box.lineTo(r.left(), r.top() + radius);
        box.quadTo(r.left(), r.top(), r.left() + radius, r.top());
        box.lineTo(r.right() + 1 - radius, r.top());
        box.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + radius);
        box.lineTo(r.right() + 1, r.bottom() + 1);
        box.closeSubpath();
        p.fillPath(box, _markOnStrip ? scheme.surfaceVariant : scheme.onInverseSurface);
    }
    // The name stops 4 px before the close button and fades there.
    const QRect text(kInnerMargin, 0, _close->x() - 4 - kInnerMargin, height());
    drawFadingText(p, text, _name, scheme.onSurface);
}

void DatasetTab::mousePressEvent(QMouseEvent* event)
{
    // A left press selects and a middle press closes; each is accepted so it goes no further.
    if (onlyButton(event, Qt::LeftButton)) {
        emit chosen();
        event->accept();
        return;
    }
    if (onlyButton(event, Qt::MiddleButton)) {
        emit closeRequested();
        event->accept();
        return;
    }
    // The right button goes on to the strip (its menu); other combinations do nothing.
    event->ignore();
}

}  // namespace detail

MultiTab::MultiTab(OpenedDatasetsNotifier& opened, QWidget* parent)
    : QWidget(parent), _opened(opened)
{
    setObjectName(QStringLiteral("multiTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 5, 0, 0);
    column->setSpacing(0);

    _strip = new QWidget(this);
    _strip->setFixedHeight(kStripHeight);
    auto* stripRow = new QHBoxLayout(_strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(0);
    _liveBox = new QWidget(_strip);
    auto* liveRow = new QHBoxLayout(_liveBox);
    liveRow->setContentsMargins(10, 0, 15, 0);
    _live = new IconButton(IconKind::desktop, QStringLiteral("Live"), _liveBox);
    _live->setIconSize(20);
    _live->setFixedSize(26, 26);
    liveRow->addWidget(_live);
    stripRow->addWidget(_liveBox);
    connect(_live, &QToolButton::clicked, this, &MultiTab::buildLiveTab);

    _scroll = new QScrollArea(_strip);
    _scroll->setObjectName(QStringLiteral("tabBar"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its natural width (fixed-size layout, not resizable), so the scroll area
    // scrolls it horizontally instead of squeezing the tabs.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _row = new QWidget;
    _row->setAutoFillBackground(false);
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);
    _rowLayout->setSizeConstraint(QLayout::SetFixedSize);
    _scroll->setWidget(_row);
    // The viewport and the row are filtered for the wheel and the right-click menu; each tab gets
    // the same filter when it is created.
    _scroll->viewport()->installEventFilter(this);
    _row->installEventFilter(this);
    stripRow->addWidget(_scroll, 1);
    column->addWidget(_strip);

    _body = new QStackedWidget(this);
    _liveText = new QLabel(QStringLiteral("Live plot is coming soon :)"), _body);
    _liveText->setAlignment(Qt::AlignCenter);
    _liveText->setTextFormat(Qt::PlainText);
    _body->addWidget(_liveText);
    column->addWidget(_body, 1);

    // The strip scrolls by animating the horizontal scroll bar's value.
    _scrollAnimation = new QPropertyAnimation(_scroll->horizontalScrollBar(), "value", this);
    _scrollAnimation->setDuration(kScrollMs);
    _scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);

    connect(&_opened, &OpenedDatasetsNotifier::changed, this, &MultiTab::onOpenedChanged);
    // Builds the tabs from the notifier's current state before anything is painted.
    onOpenedChanged();
    applyColors();
}

MultiTab::~MultiTab() = default;

int MultiTab::selectedIndex() const
{
    // Returns -1 when nothing is current or the current dataset is not among the entries.
    const auto it = std::find(_entries.begin(), _entries.end(), _current);
    return it == _entries.end() ? -1 : static_cast<int>(it - _entries.begin());
}

bool MultiTab::showsLiveView() const
{
    return _body->currentWidget() == _liveText;
}

int MultiTab::stripOffset() const
{
    return _scroll->horizontalScrollBar()->value();
}

int MultiTab::stripTargetOffset() const
{
    // While scrolling, this reports where the strip is heading rather than where it is.
    if (_scrollAnimation->state() == QAbstractAnimation::Running) {
        return _scrollAnimation->endValue().toInt();
    }
    return stripOffset();
}

void MultiTab::onOpenedChanged()
{
    const OpenedDatasetPtr before = _current;
    // The comparison must happen before the copy, since afterwards the two lists are equal.
    const bool entriesChanged = _entries != _opened.openedDatasets();
    _entries = _opened.openedDatasets();
    _current = _opened.currentViewDataset();
    _liveTabSelected = _opened.liveTabSelected();
    if (entriesChanged) {
        rebuildTabs();
    }
    showCurrentContent();
    updateMarks();
    // The strip scrolls only when the current dataset changed to a non-null one, so a notification
    // that only toggles the live flag leaves it still.
    if (_current && _current != before) {
        scrollToSelectedTab(selectedIndex());
    }
}

void MultiTab::rebuildTabs()
{
    // Contents of entries that are gone leave the stack; their entries delete them.
    for (int i = _body->count() - 1; i >= 0; --i) {
        QWidget* w = _body->widget(i);
        if (w == _liveText) {
            continue;
        }
        const bool kept = std::any_of(_entries.begin(), _entries.end(),
                                      [w](const auto& e) { return e->tabContent() == w; });
        if (!kept) {
            _body->removeWidget(w);
            w->hide();
        }
    }
    for (const auto& entry : _entries) {
        auto* content = qobject_cast<QWidget*>(entry->tabContent());
        // Content that is not a widget is never added, and showCurrentContent then falls back to
        // the live page.
        if (content && _body->indexOf(content) < 0) {
            _body->addWidget(content);
        }
    }

    // Tabs whose entry is still open are reused with their connections; the others leave the
    // layout and are deleted later.
    std::vector<detail::DatasetTab*> kept;
    for (detail::DatasetTab* tab : _tabs) {
        const bool open =
            std::find(_entries.begin(), _entries.end(), tab->entry()) != _entries.end();
        if (open) {
            kept.push_back(tab);
        } else {
            _rowLayout->removeWidget(tab);
            tab->deleteLater();
            tab->hide();
        }
    }
    _tabs.clear();
    for (const auto& entry : _entries) {
        auto it = std::find_if(kept.begin(), kept.end(),
                               [&](detail::DatasetTab* t) { return t->entry() == entry; });
        detail::DatasetTab* tab = nullptr;
        if (it != kept.end()) {
            tab = *it;
        } else {
            tab = new detail::DatasetTab(entry, _row);
            tab->installEventFilter(this);
            // The index is looked up at click time because a tab's position changes as other tabs
            // open and close. The close connection captures the entry instead.
            connect(tab, &detail::DatasetTab::chosen, this, [this, tab] {
                chooseTab(
                    static_cast<int>(std::find(_tabs.begin(), _tabs.end(), tab) - _tabs.begin()));
            });
            connect(tab, &detail::DatasetTab::closeRequested, this,
                    [this, entry] { removeTab(entry); });
        }
        _tabs.push_back(tab);
    }
    // Inserting each tab at its index lays the row out in entry order.
    for (int i = 0; i < static_cast<int>(_tabs.size()); ++i) {
        _rowLayout->insertWidget(i, _tabs[i]);
        _tabs[i]->show();
    }
    // The row is resized to fit the tab count; the scroll area does not resize it.
    _row->adjustSize();
}

void MultiTab::updateMarks()
{
    const bool live = showsLiveView();
    const int selected = selectedIndex();
    // Only the selected tab is marked; the live flag picks its colour.
    for (int i = 0; i < static_cast<int>(_tabs.size()); ++i) {
        _tabs[i]->setMarked(i == selected, live);
    }
    // The Live button shows a filled icon only while the live page is showing.
    _live->setKind(live ? IconKind::desktop : IconKind::desktopOutlined);
    update();
}

void MultiTab::showCurrentContent()
{
    QWidget* content = _current ? qobject_cast<QWidget*>(_current->tabContent()) : nullptr;
    // The live page also stands in when there are no entries or the current dataset has no widget
    // content.
    if (_liveTabSelected || _entries.empty() || !content) {
        _body->setCurrentWidget(_liveText);
    } else {
        _body->setCurrentWidget(content);
    }
}

void MultiTab::buildLiveTab()
{
    // Only the tab area's copy: the next notification brings the notifier's flag back.
    _liveTabSelected = true;
    showCurrentContent();
    updateMarks();
}

void MultiTab::chooseTab(int index)
{
    if (index < 0 || index >= tabCount()) {
        return;
    }
    // The choice is shown at once, without waiting for the notifier's notification.
    _current = _entries[index];
    _liveTabSelected = false;
    _opened.setCurrentViewDataset(_entries[index]);
    // The notifier keeps its live flag; a click leaves the live view all the same.
    _liveTabSelected = false;
    showCurrentContent();
    updateMarks();
    scrollToSelectedTab(index);
}

void MultiTab::handleTabSelection(int index)
{
    // Does nothing when the index is out of range or already selected. Only the notifier is told;
    // the tab strip follows when its change notification arrives.
    if (index < 0 || index >= tabCount() || index == selectedIndex()) {
        return;
    }
    consoleTrace(QStringLiteral("Tab Changed to: ") + QString::number(index));
    _opened.setCurrentViewDataset(_entries[index]);
}

void MultiTab::removeTab(const OpenedDatasetPtr& entry)
{
    // closeTab gets a local copy of the pointer rather than the caller's reference.
    const OpenedDatasetPtr keep = entry;
    _opened.closeTab(keep);
}

void MultiTab::closeAllTabs()
{
    _opened.removeAllDatasets();
}

void MultiTab::onRightClick(const QPoint& globalPos)
{
    // Only one menu is open at a time; closing the old one deletes it, because of
    // WA_DeleteOnClose.
    if (_menu) {
        _menu->close();
    }
    _menu = new QMenu(this);
    _menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* closeAll = _menu->addAction(QStringLiteral("Close All"));
    // The action carries a data tag that can identify it.
    closeAll->setData(QStringLiteral("closeAll"));
    connect(closeAll, &QAction::triggered, this, &MultiTab::closeAllTabs);
    // Anchored to a 40 by 40 square at the pointer.
    _menu->popup(globalPos + QPoint(0, 40));
}

void MultiTab::scrollToSelectedTab(int index)
{
    // A negative index or no offset from tab_strip::scrollOffsetFor leaves the strip where it is.
    if (index < 0) {
        return;
    }
    const auto target = tab_strip::scrollOffsetFor(index, tabCount(), _scroll->viewport()->width());
    if (!target) {
        return;
    }
    // Stopping the animation and restarting it from the current value lets a new target take over
    // mid-scroll without a jump.
    _scrollAnimation->stop();
    _scrollAnimation->setStartValue(stripOffset());
    _scrollAnimation->setEndValue(*target);
    _scrollAnimation->start();
}

bool MultiTab::eventFilter(QObject* watched, QEvent* event)
{
    // Only events on the strip are handled: the viewport, the row, or one of the tabs.
    const bool onStrip = watched == _scroll->viewport() || watched == _row ||
                         std::find(_tabs.begin(), _tabs.end(), watched) != _tabs.end();
    if (!onStrip) {
        return QWidget::eventFilter(watched, event);
    }
    // The wheel is always consumed on the strip, so the scroll area never scrolls by itself.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!_tabs.empty()) {
            // A turn towards the user (down) steps to the next tab.
            const int down = -wheel->angleDelta().y();
            // With nothing selected, the step starts from the first tab.
            const int next =
                tab_strip::tabAfterWheel(std::max(0, selectedIndex()), tabCount(), down);
            // A turn with no vertical part, such as a horizontal wheel, changes nothing.
            if (down != 0) {
                handleTabSelection(next);
                scrollToSelectedTab(next);
            }
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        // Catches right presses on a tab as well as on empty strip space, since each tab is
        // filtered too.
        if (onlyButton(press, Qt::RightButton)) {
            onRightClick(press->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MultiTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change re-reads the scheme for the placeholder text.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void MultiTab::applyColors()
{
    QPalette p = _liveText->palette();
    p.setColor(QPalette::WindowText, currentColorScheme().onSurface);
    _liveText->setPalette(p);
    update();
}

// The strip, the Live box and the body are painted here, not by the children. The body's colour
// matches the selected tab's mark, and the Live box takes the same colour while the live page
// shows.
void MultiTab::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = currentColorScheme();
    QPainter p(this);
    const QRect strip = _strip->geometry();
    p.fillRect(strip, scheme.surfaceVariant);
    QRect live = _liveBox->geometry();
    // The Live box's geometry is relative to the strip, so it is moved into MultiTab's
    // coordinates.
    live.translate(strip.topLeft());
    p.fillRect(live, showsLiveView() ? scheme.onInverseSurface : scheme.surfaceVariant);
    p.fillRect(_body->geometry(), scheme.onInverseSurface);
}

}  // namespace sorvan::app
