#pragma once

#include <QFrame>

class QHBoxLayout;
class QLineEdit;

namespace sorvan::app {

// A search field: a search glyph in front of a borderless text field on the search bar's fill
// (the scheme's on-inverse-surface colour). The rounded shape has fully rounded ends and shows an
// outline while its text field has the keyboard focus; the plain one is a flat bar.
class SearchFieldFrame : public QFrame
{
    Q_OBJECT
public:
    enum class Shape { rounded, plain };

    explicit SearchFieldFrame(Shape shape, QWidget* parent = nullptr);

    // The text field, with its hint; call once, before the trailing widgets.
    QLineEdit* addLineEdit(const QString& hint);
    // A widget behind the text, then a gap.
    void addTrailing(QWidget* widget, int gapAfter);
    // Ends the row with the given space at the right.
    void finish(int rightSpace);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Shape _shape;
    QHBoxLayout* _row;
    QLineEdit* _edit = nullptr;
};

}  // namespace sorvan::app
