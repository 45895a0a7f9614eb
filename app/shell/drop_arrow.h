#pragma once

class QComboBox;

namespace sorvan::app {

// A styled combo box draws no arrow of its own (its drop-down is styled away to get rid of the
// platform bevel): this puts the icon set's arrow, in the theme's text colour, at its right end,
// and keeps it there when the box is resized.
void addDropArrow(QComboBox* box, int size, int rightMargin = 2);

}  // namespace sorvan::app
