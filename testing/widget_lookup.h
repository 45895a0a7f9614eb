#pragma once

// Header only: finding the widgets that a test or benchmark drives.

#include <QString>
#include <QToolButton>
#include <QWidget>

namespace sorvan::testkit {

// The first tool button below `in` whose tool tip is `tip`, or null.
inline QToolButton* buttonWithToolTip(QWidget* in, const QString& tip)
{
    for (auto* b : in->findChildren<QToolButton*>()) {
        if (b->toolTip() == tip) {
            return b;
        }
    }
    return nullptr;
}

}  // namespace sorvan::testkit
