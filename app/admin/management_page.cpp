/*
 * Lays out the page shared by the management screens and runs its list requests. startFetch
 * numbers each request, shows the spinner and starts runFetch detached on the subclass's
 * fetchRecords task. runFetch drops an answer when the page is gone or a newer request was
 * started, and otherwise shows the error or calls the answer's adopt and hands the rows to the
 * list model. setState switches the stacked area between spinner, error label and list and sends
 * listStateChanged. A click on a card opens the subclass's dialog for that row, the add button one
 * for a new record.
 */
#include "app/admin/management_page.h"

#include "app/admin/record_table.h"
#include "app/core/admin/admin_trace.h"
#include "app/core/admin/submit_steps.h"
#include "app/core/async_utils.h"
#include "app/core/error_text.h"
#include "app/core/theme_notifier.h"
#include "app/shell/empty_page.h"
#include "app/shell/icons.h"
#include "app/shell/window_top_bar.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

QToolButton* pageButton(const QString& text)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("pageActionButton"));
    button->setIcon(glyphIcon(IconKind::add));
    button->setIconSize(QSize(20, 20));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    // As tall as the top bar, so the button fills the bar's height.
    button->setFixedHeight(WindowTopBar::kHeight);
    QFont f = button->font();
    f.setPixelSize(18);
    button->setFont(f);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0 8px; }"));
    return button;
}

}  // namespace

ManagementPage::ManagementPage(const PageContext& context, const QString& title,
                               const QString& buttonText, const TableColumns& columns,
                               bool refetchOnTheme, QWidget* parent)
    : QWidget(parent), _context(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _addButton = pageButton(buttonText);
    _topBar = buildWindowTopBarWithActions(context, title, {_addButton});
    layout->addWidget(_topBar);
    // No row: the dialog for a new record.
    connect(_addButton, &QToolButton::clicked, this, [this] { openDialog(std::nullopt); });

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("pageBody"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(8, 8, 8, 0);
    bodyLayout->setSpacing(0);
    _header = new TableHeaderRow(columns, body);
    bodyLayout->addWidget(_header);
    auto* divider = new QFrame(body);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    bodyLayout->addWidget(divider);

    _area = new QStackedWidget(body);
    _spinnerBox = new QWidget(_area);
    auto* spinnerLayout = new QVBoxLayout(_spinnerBox);
    spinnerLayout->addWidget(new Spinner(_spinnerBox), 0, Qt::AlignCenter);
    _area->addWidget(_spinnerBox);
    _error = new QLabel(_area);
    _error->setObjectName(QStringLiteral("listError"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The left margin equals where the cards' cell text begins (card margin plus horizontal
    // padding), so the error lines up with the cells.
    _error->setContentsMargins(kCardMargin + kCardPaddingX, 12, 12, 12);
    _area->addWidget(_error);
    _list = new RecordListView(columns, _area);
    _area->addWidget(_list);
    bodyLayout->addWidget(_area, 1);
    layout->addWidget(body, 1);

    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            // The model row; recordAt turns an index beyond the subclass's records into none.
            openDialog(static_cast<size_t>(index.row()));
        }
    });
    // The header shifts sideways with the list, keeping its columns over the cells.
    connect(_list->horizontalScrollBar(), &QScrollBar::valueChanged, _header,
            &TableHeaderRow::setOffset);
    // Only when asked for and when the context has a theme notifier; each change starts a new
    // request.
    if (refetchOnTheme && context.theme) {
        connect(context.theme, &ThemeNotifier::changed, this, &ManagementPage::updateUserList);
    }
}

ManagementPage::~ManagementPage() = default;

const std::vector<QStringList>& ManagementPage::rows() const
{
    return _list->rowsModel()->rows();
}

void ManagementPage::updateUserList()
{
    startFetch();
}

std::function<void()> ManagementPage::refreshOperation()
{
    // A dialog may call this after the page is gone; the QPointer then reads null and nothing
    // happens.
    return [page = QPointer<ManagementPage>(this)] {
        if (page) {
            page->updateUserList();
        }
    };
}

void ManagementPage::startFetch()
{
    // Counts every request started.
    ++_fetches;
    setState(ListState::pending);
    // The generation is raised before the request starts, so the first request is generation 1;
    // fetchRecords runs here up to its first suspension.
    startDetached(runFetch(QPointer<ManagementPage>(this), ++_generation, fetchRecords()));
}

QCoro::Task<void> ManagementPage::runFetch(QPointer<ManagementPage> page, uint64_t generation,
                                           QCoro::Task<Fetched> fetch)
{
    std::optional<Fetched> fetched;
    std::exception_ptr error;
    try {
        // The error is kept instead of handled in the catch, so the checks below run first for
        // both outcomes.
        fetched.emplace(co_await std::move(fetch));
    } catch (...) {
        error = std::current_exception();
    }
    // A deleted page counts nothing and shows nothing.
    if (!page) {
        co_return;
    }
    // Counted before the staleness check. Example: requests 1 and 2 start; the answer to 1 arrives
    // after 2 began, so it is counted and then dropped.
    ++page->_answers;
    // A newer request makes this answer stale.
    if (page->_generation != generation) {
        co_return;
    }
    if (error) {
        // After a 401 the log-out has replaced this page.
        if (SubmitOutcome::of(error).kind == SubmitOutcome::loggedOut) {
            co_return;
        }
        page->_error->setText(QStringLiteral("Error: ") + shortErrorText(error, adminTrace));
        page->setState(ListState::failed);
        co_return;
    }
    if (fetched->adopt) {
        // Hands the records to the subclass before the rows appear, so a click on a shown row
        // finds its record.
        fetched->adopt();
    }
    // Replaces all rows at once (a model reset).
    page->_list->rowsModel()->setRows(std::move(fetched->cells));
    page->setState(ListState::completed);
}

void ManagementPage::setState(ListState state)
{
    _state = state;
    switch (state) {
        case ListState::pending:
            _area->setCurrentWidget(_spinnerBox);
            break;
        case ListState::failed:
            _area->setCurrentWidget(_error);
            break;
        case ListState::completed:
            _area->setCurrentWidget(_list);
            break;
    }
    // Sent on every call, also when the state does not change, as when a new request starts while
    // one is pending.
    emit listStateChanged(state);
}

}  // namespace sorvan::app
