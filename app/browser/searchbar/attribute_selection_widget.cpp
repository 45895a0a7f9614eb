/*
 * Builds one section per attribute name: an upper-case title, a flow of FilterChip buttons for its
 * values, and a divider. These sit in a column that also holds an error label. fetchAttributes
 * asks the service for values that fit the current selection and stores them sorted in
 * _allAttributes. rebuild narrows them by the view's search text into _visibleAttributes and
 * recreates every section and chip from scratch. Text edits, selection changes and finished
 * fetches all trigger rebuild. A chip press changes the selection and starts a new fetch, so chip
 * states are read from the selection at each build rather than kept in the chips.
 */
#include "app/browser/searchbar/attribute_selection_widget.h"

#include "app/browser/searchbar/chips.h"
#include "app/browser/searchbar/flow_layout.h"
#include "app/core/api_client/api_client.h"
#include "app/core/error_text.h"
#include "app/core/models/query_selection_notifier.h"
#include "common/bounded_text.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace sorvan::app {

AttributeSelectionWidget::AttributeSelectionWidget(QuerySelectionNotifier& selection,
                                                   QLineEdit* attributeQuery, QWidget* parent)
    : QWidget(parent), _selection(selection), _attributeQuery(attributeQuery)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(0);
    column->addSpacing(3);
    _error = new QLabel(this);
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setProperty("role", QStringLiteral("fieldError"));
    // Hidden until a fetch fails, so it takes no room in the column.
    _error->hide();
    column->addWidget(_error);
    _sections = new QWidget(this);
    _sectionsLayout = new QVBoxLayout(_sections);
    _sectionsLayout->setContentsMargins(0, 0, 0, 0);
    _sectionsLayout->setSpacing(0);
    column->addWidget(_sections);
    // The stretch keeps the sections at the top when the content is shorter than the space it is
    // given.
    column->addStretch(1);

    // Filtering by text needs no new request, because rebuild narrows the stored _allAttributes.
    connect(_attributeQuery, &QLineEdit::textChanged, this, &AttributeSelectionWidget::rebuild);
    // The chips' selected states follow the selection whoever changes it.
    connect(&_selection, &QuerySelectionNotifier::changed, this,
            &AttributeSelectionWidget::rebuild);
    // The first fetch starts in the constructor; until it answers, the content holds no sections.
    fetchAttributes();
}

void AttributeSelectionWidget::fetchAttributes()
{
    // Set again by each fetch and cleared only when a delivered answer runs done.
    _loading = true;
    // Only the answer to the newest fetch is shown, whatever order the answers arrive in.
    auto done = [this](std::optional<brannoc::StringListMap> answer, std::exception_ptr error) {
        _loading = false;
        if (error) {
            // The attributes fetched before stay.
            _error->setText(QStringLiteral("Error: ") + shortErrorText(error));
            _error->show();
        } else {
            _error->clear();
            _error->hide();
            // An empty or missing answer leaves no sections rather than keeping the old ones.
            _allAttributes = sortAttributes(answer.value_or(brannoc::StringListMap{}));
        }
        // rebuild runs in both branches, and attributesLoaded is emitted only afterwards, so
        // listeners see the new chips.
        rebuild();
        emit attributesLoaded();
    };
    // The selection itself is passed to the client, so the offered values depend on what it holds
    // when the fetch starts.
    _requests.start(this, ApiClient::instance().getDistinctAttributes(_selection), std::move(done));
}

QList<FilterChip*> AttributeSelectionWidget::chips() const
{
    return _chips;
}

QString AttributeSelectionWidget::errorText() const
{
    return _error->text();
}

void AttributeSelectionWidget::rebuild()
{
    _visibleAttributes = filterAttributes(_allAttributes, _attributeQuery->text());
    // Takes items until takeAt(0) returns null, which empties the layout whatever its count.
    while (QLayoutItem* item = _sectionsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: the rebuild may run inside a press of one of these chips.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old chip pointers die with their sections, so the list is emptied before new chips are
    // added.
    _chips.clear();
    for (const auto& [name, values] : _visibleAttributes) {
        auto* section = new QWidget(_sections);
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* title =
            new QLabel(boundedText(QString::fromStdString(name).toUpper()) + QLatin1Char(':'),
                       section);
        title->setTextFormat(Qt::PlainText);
        QFont font = title->font();
        font.setPixelSize(16);
        title->setFont(font);
        title->setWordWrap(true);
        column->addWidget(title);
        column->addSpacing(3);
        auto* chipArea = new QWidget(section);
        auto* flow = new FlowLayout(5, 5, chipArea);
        flow->setContentsMargins(5, 0, 5, 0);
        for (const std::string& value : values) {
            auto* chip = new FilterChip(QString::fromStdString(value),
                                        _selection.containsAttribute(name, value), chipArea);
            chip->setObjectName(QString::fromStdString(name));
            connect(chip, &QAbstractButton::clicked, this,
                    [this, n = name, v = value] { press(n, v); });
            flow->addWidget(chip);
            _chips.append(chip);
        }
        column->addWidget(chipArea);
        column->addSpacing(3);
        auto* divider = new QFrame(section);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(20);
        divider->setForegroundRole(QPalette::Mid);
        column->addWidget(divider);
        _sectionsLayout->addWidget(section);
    }
    // Lets the enclosing layout ask again for this widget's size after the sections changed.
    updateGeometry();
}

void AttributeSelectionWidget::press(const std::string& name, const std::string& value)
{
    // Decided on the selection now: a chip drawn before a change never removes an unchosen value.
    if (toggleValue(_selection, name, value)) {
        // The search text is cleared only when toggleValue returns true; its textChanged signal
        // then rebuilds without a filter.
        _attributeQuery->clear();
    }
    // Refetched after every press, whether a value was added or removed, since the offered values
    // depend on the chosen ones.
    fetchAttributes();
}

}  // namespace sorvan::app
