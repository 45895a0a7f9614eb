#pragma once

#include <QColor>
#include <QFont>
#include <QHashFunctions>

namespace sorvan::app {

struct ColorScheme;

// How one kind of text of the JSON tree is drawn.
struct TextStyle
{
    QFont font;
    QColor color;
    QColor background;  // invalid: none
    bool underline = false;

    bool operator==(const TextStyle&) const = default;
};

// Text styles and colours of the JSON tree. An immutable value; equal themes draw alike.
struct DataExplorerTheme
{
    TextStyle containerKeyStyle;       // keys of object and array rows
    TextStyle leafKeyStyle;            // keys of leaf rows
    TextStyle valueStyle;              // leaf values
    TextStyle keyMatchStyle;           // search matches in keys
    TextStyle focusedKeyMatchStyle;    // the focused match in a key
    TextStyle valueMatchStyle;         // search matches in values
    TextStyle focusedValueMatchStyle;  // the focused match in a value
    QColor guideColor;                 // indentation guides
    QColor hoverColor;                 // background of hovered rows
    double indentStep = 8.0;
    double leafIndentFactor = 4.0;

    bool operator==(const DataExplorerTheme&) const = default;
};

size_t qHash(const TextStyle& style, size_t seed = 0);
size_t qHash(const DataExplorerTheme& theme, size_t seed = 0);

// The monospace font of the tree, "Inconsolata", at a size in logical pixels.
QFont jsonTreeFont(int pixelSize, bool bold = false);

// The tree's theme within the JSON file panel, for a colour scheme: keys in the scheme's body
// text colour (leaf keys at 70 %), values orange (a darker shade in the light theme, so that it
// reads on a light background), matches on yellow, the focused match on amber.
DataExplorerTheme jsonPanelTheme(const ColorScheme& scheme);

}  // namespace sorvan::app
