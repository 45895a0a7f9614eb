#pragma once

#include <QLayout>
#include <QList>

namespace sorvan::app {

// Lays its items out left to right and wraps them into as many lines as the width needs, with
// fixed gaps between items and between lines; its height follows its width.
class FlowLayout : public QLayout
{
public:
    FlowLayout(int itemGap, int lineGap, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Removes and deletes every item and its widget (later, so a widget may remove itself from
    // inside one of its own signals).
    void clearItems();

private:
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _itemGap;
    int _lineGap;
};

}  // namespace sorvan::app
