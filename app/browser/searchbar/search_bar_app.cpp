/*
 * Builds the search bar: a rounded field with a text input, a favourites toggle and an attribute
 * button, and the display of chosen attributes below it. Typed text reaches the shared selection
 * only after the debounce timer runs out. The toggle changes the selection directly, and the
 * attribute button opens a popup. The selection's changed signal redraws the toggle. Text typed in
 * the attribute view is kept in _attributeQuery, so the next view opens with it.
 */
#include "app/browser/searchbar/search_bar_app.h"

#include "app/browser/searchbar/attribute_view.h"
#include "app/browser/searchbar/search_field_frame.h"
#include "app/browser/searchbar/selected_attributes_display.h"
#include "app/core/console.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/shell/icons.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

constexpr int kFieldHeight = 40;

}  // namespace

SearchBarApp::SearchBarApp(QuerySelectionNotifier& selection, QWidget* parent)
    : QWidget(parent), _selection(selection)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _field = new SearchFieldFrame(SearchFieldFrame::Shape::rounded, this);
    _field->setFixedHeight(kFieldHeight);
    _searchField = _field->addLineEdit(QStringLiteral("Dataset search"));
    _searchField->setObjectName(QStringLiteral("datasetSearch"));
    // A search text still in force from an earlier page shows, so no filter acts unseen.
    if (_selection.searchQuery()) {
        _searchField->setText(*_selection.searchQuery());
    }
    _favourites = new IconButton(IconKind::favoriteBorder, QString(), _field);
    _favourites->setIconSize(15);
    _favourites->setFixedSize(24, 24);
    _field->addTrailing(_favourites, 5);
    _attributes = new IconButton(IconKind::tune, QStringLiteral("Attribute selection"), _field);
    _attributes->setIconSize(21);
    _attributes->setFixedSize(26, 26);
    _field->addTrailing(_attributes, 0);
    _field->finish(15 - 2);  // the button's own margin makes up the rest of the 15
    column->addWidget(_field);
    column->addSpacing(10);
    _chosen = new SelectedAttributesDisplay(_selection, this);
    column->addWidget(_chosen);

    _debounce.setSingleShot(true);
    _debounce.setInterval(kDebounceMs);
    // Each edit restarts the single-shot timer, so only a pause of kDebounceMs after the last edit
    // sends the text.
    connect(_searchField, &QLineEdit::textChanged, this, [this] { _debounce.start(); });
    connect(&_debounce, &QTimer::timeout, this, [this] {
        // Read at timeout rather than captured per edit, so the latest text is sent.
        const QString text = _searchField->text();
        consoleTrace(text);
        _selection.updateSearchQuery(text);
    });
    connect(_favourites, &QToolButton::clicked, this, [this] {
        // Switches between no ranking and a ranking of 1.
        _selection.updateRanking(_selection.ranking() ? std::nullopt : std::optional<int64_t>(1));
    });
    connect(_attributes, &QToolButton::clicked, this, &SearchBarApp::openAttributeView);
    // The toggle shows the ranking filter whoever sets it.
    connect(&_selection, &QuerySelectionNotifier::changed, this, &SearchBarApp::showRanking);
    // Called once so the icon matches a ranking that was set before this widget existed.
    showRanking();
}

void SearchBarApp::showRanking()
{
    const bool favouritesOnly = _selection.ranking().has_value();
    _favourites->setKind(favouritesOnly ? IconKind::favorite : IconKind::favoriteBorder);
    const QString tip =
        favouritesOnly ? QStringLiteral("Show all") : QStringLiteral("Show favourite");
    _favourites->setToolTip(tip);
    _favourites->setAccessibleName(tip);
}

AttributeView* SearchBarApp::attributeView() const
{
    return _view.data();
}

void SearchBarApp::openAttributeView()
{
    // Pressing the button while a view exists does nothing.
    if (_view) {
        return;
    }
    // The field frame is the anchor, so the popup opens over the field and takes its width, at
    // least 280 pixels.
    _view = new AttributeView(_selection, _attributeQuery, _field);
    connect(_view, &AttributeView::queryChanged, this,
            [this](const QString& text) { _attributeQuery = text; });
    connect(_view, &AttributeView::closed, this, &SearchBarApp::attributeViewClosed);
    _view->popUp();
}

}  // namespace sorvan::app
