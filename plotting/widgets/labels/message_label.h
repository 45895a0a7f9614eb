#pragma once

#include <QLabel>
#include <QStringList>

namespace sorvan::plot {

// A label for messages that may quote names and paths from a file: its plain text wraps at
// word boundaries and, inside a word wider than the line, anywhere, so that no text makes its
// window wider than the window already is (a QLabel asks for its longest word). The whole
// message goes in its tool tip. Not selectable; the tool tip holds the text to read.
class MessageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit MessageLabel(QWidget* parent = nullptr);

    // Shows `text`, with `toolTip` (the whole message) as its tool tip, or the text itself.
    void setMessage(const QString& text, const QString& toolTip = {});

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines(int width) const;
};

}  // namespace sorvan::plot
