/*
 * Builds the shared frame of the administration dialogs and carries their submits to an end. The
 * constructor lays out a title, a scroll area and a Close/Submit row, and Submit runs the
 * subclass's submit(), which hands its running task to awaitSubmit. finishWhenDone awaits that
 * task detached and passes the outcome on only while the dialog still exists, since closing
 * deletes it. setContent swaps the form widget, and fitToContent then sizes the scroll area to
 * that form within a share of the screen height.
 */
#include "app/admin/admin_dialog.h"

#include "app/admin/form_widgets.h"
#include "app/core/async_utils.h"
#include "app/shell/snack_bar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

// Margin on the left, top and right; the bottom margin above the buttons is 16.
constexpr int kPadding = 24;

// Takes the QPointer by value, so it lives in the coroutine frame; after the await the dialog may
// already have been closed and deleted, and the pointer then reads null.
QCoro::Task<void> finishWhenDone(QPointer<AdminDialog> dialog, QCoro::Task<SubmitOutcome> running,
                                 std::function<void(const SubmitOutcome&)> finish)
{
    // An exception from `running` leaves this coroutine here, before `finish` is reached.
    const SubmitOutcome outcome = co_await std::move(running);
    if (dialog) {
        finish(outcome);
    }
}

}  // namespace

AdminDialog::AdminDialog(QWidget* parent, const QString& title, int contentWidth)
    : QDialog(parent), _contentWidth(contentWidth)
{
    // Each close deletes the dialog, which is why a pending submit checks it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, 16);
    layout->setSpacing(16);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    // A title containing markup characters is shown literally.
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    QFont f = _title->font();
    f.setPixelSize(24);
    _title->setFont(f);
    _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(_title);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("dialogContent"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's own colour shows through the scroll area.
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea#dialogContent { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(_scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _close = new QPushButton(QStringLiteral("Close"), this);
    _close->setObjectName(QStringLiteral("textButton"));
    _close->setAutoDefault(false);
    _submit = new QPushButton(QStringLiteral("Submit"), this);
    _submit->setObjectName(QStringLiteral("textButton"));
    // Enter in a field belongs to the field (the default values use it); no default button.
    _submit->setAutoDefault(false);
    actions->addWidget(_close);
    actions->addWidget(_submit);
    layout->addLayout(actions);

    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    // Every click reaches submit(); the button is never disabled, so a second click during a
    // running submit must be turned away by the subclass's sequence.
    connect(_submit, &QPushButton::clicked, this, [this] { submit(); });
}

void AdminDialog::keyPressEvent(QKeyEvent* event)
{
    // Both Return and keypad Enter stop here; any other key, Escape included, goes on to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AdminDialog::setTitle(const QString& title)
{
    _title->setText(title);
    setWindowTitle(title);
}

void AdminDialog::setContent(QWidget* content)
{
    // Read before the old widget is taken, while the range still belongs to it; restored at the
    // end, where the scroll bar clamps it to the new form's range.
    const int scrolled = _scroll->verticalScrollBar()->value();
    QWidget* old = _scroll->takeWidget();
    if (old) {
        old->hide();
        // Deleted later, not now: the call may come from a handler of a control inside the old
        // form. Hiding removes it from view at once.
        old->deleteLater();
    }
    // Every form gets exactly this width; fitToContent adds the scroll bar's width around it.
    content->setFixedWidth(_contentWidth);
    setScrollContent(_scroll, content);
    _content = content;
    fitToContent();
    _scroll->verticalScrollBar()->setValue(scrolled);
}

void AdminDialog::fitToContent()
{
    if (!_content) {
        return;
    }
    // The parent's screen is preferred, then the primary screen, and with no screen at all a
    // height of 900 is assumed.
    const QScreen* screen = parentWidget() && parentWidget()->screen()
                                ? parentWidget()->screen()
                                : QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 900;
    // Example: an available height of 1000 gives 1000 * 85 / 100 - 140 = 710; a height of 400
    // gives 200, raised to the floor of 240.
    const int maxHeight = std::max(240, available * 85 / 100 - 140);
    // Example: a form hint of 1200 with a cap of 710 gives a minimum of 710 and a maximum of 1200;
    // a hint of 300 gives 300 for both, so no scrolling.
    const int height = std::min(_content->sizeHint().height(), maxHeight);
    _scroll->setMinimumHeight(height);
    _scroll->setMaximumHeight(std::max(height, _content->sizeHint().height()));
    // The scroll bar's width is added so the fixed-width form is not covered when the bar appears;
    // the horizontal bar stays off.
    _scroll->setFixedWidth(_contentWidth + _scroll->verticalScrollBar()->sizeHint().width());
    adjustSize();
    // A dialog that grew when its content arrived stays centred over its window.
    if (isVisible() && parentWidget()) {
        const QRect over = parentWidget()->window()->geometry();
        move(over.center() - rect().center());
    }
}

void AdminDialog::awaitSubmit(QCoro::Task<SubmitOutcome> running,
                              std::function<void(const SubmitOutcome&)> finish)
{
    // Returns at once; the coroutine runs on by itself.
    startDetached(
        finishWhenDone(QPointer<AdminDialog>(this), std::move(running), std::move(finish)));
}

void AdminDialog::finishSubmit(const SubmitOutcome& outcome, const QString& failureText)
{
    // Done and logged out close the dialog; failed keeps it open with its input; ignored changes
    // nothing.
    switch (outcome.kind) {
        case SubmitOutcome::done:
        case SubmitOutcome::loggedOut:
            close();
            break;
        case SubmitOutcome::failed:
            SnackBar::showFailure(this, failureText);
            break;
        case SubmitOutcome::ignored:
            break;
    }
    // Sent for every kind; close() only schedules the deletion, so the dialog is still alive here.
    emit submitFinished(outcome.kind);
}

}  // namespace sorvan::app
