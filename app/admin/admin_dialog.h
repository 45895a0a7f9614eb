#pragma once

#include "app/core/admin/submit_steps.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace sorvan::app {

// The frame of the administration dialogs: modal, a title, scrollable content of a fixed width,
// and the actions "Close" (closes, sends nothing) and "Submit". No control is ever disabled;
// a Submit pressed while one runs is ignored by the dialog's submit sequence.
class AdminDialog : public QDialog
{
    Q_OBJECT
public:
    QLabel* titleLabel() const { return _title; }
    QPushButton* closeButton() const { return _close; }
    QPushButton* submitButton() const { return _submit; }
    QWidget* content() const { return _content; }

signals:
    // A submit ended (done, failed, logged out or ignored).
    void submitFinished(sorvan::app::SubmitOutcome::Kind kind);

protected:
    AdminDialog(QWidget* parent, const QString& title, int contentWidth);

    void setTitle(const QString& title);
    // Shows `content` in place of the previous one, which is deleted later, so that a control's
    // own handler may rebuild the form. The scroll position stays.
    void setContent(QWidget* content);
    // The submit sequence; runs when Submit is pressed.
    virtual void submit() = 0;
    // Enter that a field leaves unused presses no button (QDialog would press its default one).
    void keyPressEvent(QKeyEvent* event) override;
    // Awaits a started submit; when it ends and this dialog still lives, `finish` gets its
    // outcome (and ends, as a rule, in finishSubmit).
    void awaitSubmit(QCoro::Task<SubmitOutcome> running,
                     std::function<void(const SubmitOutcome&)> finish);
    // Done: closes. Failed: a snack bar with `failureText`, the dialog stays as it is. Logged
    // out: the log-out has replaced the page below; the dialog closes and shows nothing.
    void finishSubmit(const SubmitOutcome& outcome, const QString& failureText);

private:
    void fitToContent();

    int _contentWidth;
    QLabel* _title;
    QScrollArea* _scroll;
    QWidget* _content = nullptr;
    QPushButton* _close;
    QPushButton* _submit;
};

}  // namespace sorvan::app
