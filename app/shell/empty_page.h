#pragma once

#include "app/shell/router.h"

#include <QWidget>

namespace sorvan::app {

class WindowTopBar;

// A page whose content is not built yet: the caption bar with its title over an empty body.
class EmptyPage : public QWidget
{
    Q_OBJECT
public:
    EmptyPage(const PageContext& context, const QString& title, QWidget* parent = nullptr);
    WindowTopBar* topBar() const { return _topBar; }
    QWidget* body() const { return _body; }

private:
    WindowTopBar* _topBar;
    QWidget* _body;
};

// A page without navigation: the window's own buttons only, over a centred content widget. For
// the start-up spinner and the start-up error text, so the window can still be moved and closed.
class BarePage : public QWidget
{
    Q_OBJECT
public:
    BarePage(const PageContext& context, QWidget* content, QWidget* parent = nullptr);
};

// A turning arc: the progress spinner. It turns only while shown, so the spinners of hidden
// pages and tabs wake nothing.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int _angle = 0;
    int _timer = 0;
};

}  // namespace sorvan::app
