#pragma once

#include <QFrame>

class QLineEdit;
class QScrollArea;

namespace sorvan::app {

class AttributeSelectionWidget;
class QuerySelectionNotifier;

// The overlay that the search bar's attribute button opens over the anchor: a search bar bound to
// the anchor's attribute query on top, the attribute chips below, at most 500 pixels high. A
// press outside or Escape closes it; it deletes itself when closed.
class AttributeView : public QFrame
{
    Q_OBJECT
public:
    AttributeView(QuerySelectionNotifier& selection, const QString& query, QWidget* anchor);

    QLineEdit* queryField() const { return _query; }
    AttributeSelectionWidget* content() const { return _content; }
    // Shows the view over the anchor, as wide as the anchor (at least a readable width).
    void popUp();

    static constexpr int kMaxHeight = 500;
    static constexpr int kBarHeight = 50;

signals:
    void queryChanged(const QString& text);
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();

    QWidget* _anchor;
    QLineEdit* _query;
    QScrollArea* _scroll;
    AttributeSelectionWidget* _content;
};

}  // namespace sorvan::app
