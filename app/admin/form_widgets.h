#pragma once

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <vector>

class QAction;
class QFrame;
class QLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace sorvan::app {

// A text field with a hint that shows in italics, at a fixed text size. Borderless fields (the
// record names of the schema dialog) have no underline.
class HintLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum class Frame { underline, none };
    HintLineEdit(const QString& hint, int pixelSize, Frame frame = Frame::underline,
                 QWidget* parent = nullptr);

private:
    void restyle();

    int _pixelSize;
    Frame _frame;
    bool _italic = false;
};

// A caption above a single-line text field.
class LabelledField : public QWidget
{
    Q_OBJECT
public:
    LabelledField(const QString& label, const QString& text, QWidget* parent = nullptr);
    QLineEdit* field() const { return _field; }
    QLabel* label() const { return _label; }

private:
    QLabel* _label;
    QLineEdit* _field;
};

// An on/off switch: a rounded track with a round thumb, the primary colour when on.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row with a text and a switch at its far end.
class SwitchRow : public QWidget
{
    Q_OBJECT
public:
    SwitchRow(const QString& text, bool checked, int pixelSize, QWidget* parent = nullptr);
    ToggleSwitch* toggle() const { return _switch; }

private:
    ToggleSwitch* _switch;
};

// Makes a text field's content hidden or shown by an eye at its end; the crossed-out eye shows
// while the text is hidden. Input suggestions are off.
class PasswordVisibility : public QObject
{
    Q_OBJECT
public:
    PasswordVisibility(QLineEdit* field, bool hidden);
    QAction* action() const { return _action; }
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden);

private:
    QLineEdit* _field;
    QAction* _action;
    bool _hidden = true;
};

// One line of plain text that fades out at its right end when it is too long for its width.
class FadeLabel : public QWidget
{
    Q_OBJECT
public:
    FadeLabel(const QString& text, int pixelSize, QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    // Invalid: the palette's text colour.
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QColor _color;
};

// A card: a rounded surface a little lifted from the page, in the theme's colours.
class CardFrame : public QFrame
{
    Q_OBJECT
public:
    explicit CardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

QFrame* divider(QWidget* parent = nullptr);
// A label of the given text size showing plain text.
QLabel* plainLabel(const QString& text, int pixelSize, QWidget* parent = nullptr);
// A filled button in the secondary container colour, with a leading add icon.
QPushButton* tonalAddButton(const QString& text, QWidget* parent = nullptr);
// Empties a layout of rows that are rebuilt; the old widgets are deleted later, so one of them
// may be the sender of what rebuilds.
void clearLayout(QLayout* layout);

// The widgets of type T in a layout, in layout order.
template <class T>
std::vector<T*> widgetsOf(const QLayout* layout);

// Puts `content` into `scroll` so that what lies behind the scroll area shows through both.
void setScrollContent(QScrollArea* scroll, QWidget* content);
// A widget of `content` indented by `left` and `right`.
QWidget* indented(QWidget* content, int left, int right = 0);

template <class T>
std::vector<T*> widgetsOf(const QLayout* layout)
{
    std::vector<T*> out;
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* w = qobject_cast<T*>(layout->itemAt(i)->widget())) {
            out.push_back(w);
        }
    }
    return out;
}

}  // namespace sorvan::app
