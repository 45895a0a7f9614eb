#pragma once

#include <QLabel>

namespace sorvan::plot {

// One line of text that ends in "…" where it is given less than its width, so that a long name
// never widens its window: it asks for the room of its whole text but needs only a few
// characters'. The whole text is its tool tip.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const noexcept { return _full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString _full;
};

}  // namespace sorvan::plot
