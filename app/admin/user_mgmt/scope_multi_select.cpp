/*
 * Lets the user choose several scopes, keeping the chosen uuids in _selected; every change goes
 * through setChosen, which rebuilds the chip row and emits selectionChanged. The popup with a
 * checkable list is created on first open and re-ticked from _selected on each open with signals
 * blocked, so syncing does not feed back into setChosen. Ticks reach setChosen through
 * itemChanged, and a chip's remove button clears both the selection and the matching tick. An
 * event filter records each press's check state so that one click toggles an item once.
 */
#include "app/admin/user_mgmt/scope_multi_select.h"

#include "app/admin/form_widgets.h"
#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvan::app {

namespace {

// Height of the closed control's row; the widget is fixed two pixels taller.
constexpr int kRowHeight = 40;
// Height of each option row; the popup height is derived from it.
constexpr int kOptionHeight = 32;

}  // namespace

ScopeChip::ScopeChip(const QString& label, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("scopeChip"));
    // Colours come from the scheme current at construction; chips are rebuilt on every selection
    // change.
    const ColorScheme& c = currentColorScheme();
    setStyleSheet(QStringLiteral("QFrame#scopeChip { background-color: %1; border-radius: 8px; }"
                                 "QFrame#scopeChip QLabel { color: %2; }")
                      .arg(c.secondaryContainer.name(), c.onSecondaryContainer.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 2, 2);
    layout->setSpacing(2);
    _label = plainLabel(label, 13, this);
    layout->addWidget(_label);
    _remove = new IconButton(IconKind::clear, QStringLiteral("Remove ") + label, this);
    _remove->setObjectName(QStringLiteral("removeChip"));
    _remove->setIconSize(14);
    _remove->setFixedSize(22, 22);
    _remove->setGlyphColor(c.onSecondaryContainer);
    layout->addWidget(_remove);
    // The chip only forwards the click; the select removes the uuid through setChosen.
    connect(_remove, &QToolButton::clicked, this, &ScopeChip::removeRequested);
}

QString ScopeChip::label() const
{
    return _label->text();
}

ScopeMultiSelect::ScopeMultiSelect(std::vector<Option> options,
                                   const std::vector<std::string>& selected, QWidget* parent)
    : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("scopeSelection"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kRowHeight + 2);
    // Preselected are the options whose uuid is among the given ones, in option order.
    for (const auto& option : _options) {
        // Uuids in selected that match no option are dropped, and a uuid repeated in selected
        // still gives one entry per matching option.
        if (std::find(selected.begin(), selected.end(), option.uuid) != selected.end()) {
            _selected.push_back(option.uuid);
        }
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    _chipScroll = new QScrollArea(this);
    _chipScroll->setFrameShape(QFrame::NoFrame);
    _chipScroll->setWidgetResizable(true);
    // Chips scroll only sideways within the fixed row height.
    _chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _chipScroll->viewport()->setAutoFillBackground(false);
    _chipRow = new QWidget;
    _chipRow->setAutoFillBackground(false);
    _chipLayout = new QHBoxLayout(_chipRow);
    _chipLayout->setContentsMargins(0, 4, 0, 4);
    _chipLayout->setSpacing(6);
    setScrollContent(_chipScroll, _chipRow);
    layout->addWidget(_chipScroll, 1);
    _hint = plainLabel(QStringLiteral("Select scopes"), 13, this);
    _hint->setObjectName(QStringLiteral("scopeSelectionHint"));
    QPalette grey = _hint->palette();
    grey.setColor(QPalette::WindowText, QColor(Qt::gray));
    _hint->setPalette(grey);
    // The hint and the chip scroll share the row; buildChips shows exactly one of them.
    layout->addWidget(_hint, 1);
    auto* arrow = new IconButton(IconKind::more, QStringLiteral("Choose scopes"), this);
    arrow->setObjectName(QStringLiteral("openScopeOptions"));
    arrow->setIconSize(18);
    connect(arrow, &QToolButton::clicked, this, &ScopeMultiSelect::openOptions);
    layout->addWidget(arrow);
    buildChips();
}

std::vector<ScopeChip*> ScopeMultiSelect::chips() const
{
    return widgetsOf<ScopeChip>(_chipLayout);
}

void ScopeMultiSelect::mouseReleaseEvent(QMouseEvent* event)
{
    // A left release anywhere on the control opens the options.
    if (event->button() == Qt::LeftButton) {
        openOptions();
    }
    QWidget::mouseReleaseEvent(event);
}

bool ScopeMultiSelect::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses on the list viewport are recorded. A press on no item stores PartiallyChecked,
    // which no item here ever holds, so the next itemClicked does not toggle. The event is never
    // consumed.
    if (_list && watched == _list->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QListWidgetItem* item =
            _list->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        _pressedState = item ? item->checkState() : Qt::PartiallyChecked;
    }
    return QWidget::eventFilter(watched, event);
}

void ScopeMultiSelect::openOptions()
{
    // The popup and list are built once and reused on later opens.
    if (!_popup) {
        _popup = new QFrame(this, Qt::Popup);
        _popup->setObjectName(QStringLiteral("scopeOptions"));
        _popup->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(_popup);
        layout->setContentsMargins(2, 2, 2, 2);
        _list = new QListWidget(_popup);
        _list->setObjectName(QStringLiteral("scopeOptionList"));
        _list->setFrameShape(QFrame::NoFrame);
        layout->addWidget(_list);
        for (const auto& option : _options) {
            auto* item = new QListWidgetItem(option.label, _list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setSizeHint(QSize(0, kOptionHeight));
        }
        connect(_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            // Rows are created in option order, so the row index maps straight to _options.
            const auto& option = _options[static_cast<size_t>(_list->row(item))];
            setChosen(option.uuid, item->checkState() == Qt::Checked);
        });
        // A click on the box toggles the item by itself before the click is reported; a click on
        // the name is toggled here. Either way one click toggles once. (The view reports no
        // press on the box, so the state is taken from the press itself.)
        _list->viewport()->installEventFilter(this);
        // Pressing the name of an unchecked item records Unchecked; the click arrives still
        // Unchecked, so it is flipped to Checked here. Pressing the box also records Unchecked,
        // but the view has already checked the item, so the states differ and no second flip
        // happens.
        connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            if (item->checkState() == _pressedState) {
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked
                                                                      : Qt::Checked);
            }
        });
    }
    // Blocks itemChanged so syncing the ticks does not call setChosen.
    const QSignalBlocker quiet(_list);
    for (int i = 0; i < _list->count(); ++i) {
        const auto& uuid = _options[static_cast<size_t>(i)].uuid;
        const bool chosen = std::find(_selected.begin(), _selected.end(), uuid) != _selected.end();
        _list->item(i)->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
    // Between 1 and 8 rows are shown. Three options give 3*32+8 = 104 px; twenty options give 264
    // px and the list scrolls; no options give 40 px.
    const int rows = std::min(8, std::max(1, _list->count()));
    _popup->resize(width(), rows * kOptionHeight + 8);
    // Opens directly below the control, at the same width.
    _popup->move(mapToGlobal(QPoint(0, height())));
    _popup->show();
}

void ScopeMultiSelect::setChosen(const std::string& uuid, bool chosen)
{
    const auto it = std::find(_selected.begin(), _selected.end(), uuid);
    // No-op when the uuid is already in the requested state, so no chips are rebuilt and no signal
    // is sent.
    if (chosen == (it != _selected.end())) {
        return;
    }
    if (chosen) {
        // Appended, which keeps _selected in the order the options were chosen.
        _selected.push_back(uuid);
    } else {
        _selected.erase(it);
    }
    buildChips();
    emit selectionChanged(_selected);
}

void ScopeMultiSelect::buildChips()
{
    clearLayout(_chipLayout);
    for (const auto& uuid : _selected) {
        // Always finds a match, because _selected holds only option uuids: the constructor filters
        // them and setChosen is given only option uuids.
        const auto option = std::find_if(_options.begin(), _options.end(),
                                         [&](const Option& o) { return o.uuid == uuid; });
        auto* chip = new ScopeChip(option->label, _chipRow);
        // The uuid is captured by value. The matching list row is unticked under a signal block
        // because setChosen has already updated the selection.
        connect(chip, &ScopeChip::removeRequested, this, [this, uuid] {
            setChosen(uuid, false);
            if (_list) {
                const QSignalBlocker quiet(_list);
                for (int i = 0; i < _list->count(); ++i) {
                    if (_options[static_cast<size_t>(i)].uuid == uuid) {
                        _list->item(i)->setCheckState(Qt::Unchecked);
                    }
                }
            }
        });
        _chipLayout->addWidget(chip);
    }
    // Keeps the chips packed to the left.
    _chipLayout->addStretch(1);
    _chipScroll->setVisible(!_selected.empty());
    _hint->setVisible(_selected.empty());
}

}  // namespace sorvan::app
