/*
 * Builds, in one call, the stack the demo and the rendering test show: the search bar, a scope
 * row, a date row and a divider, in a 220-pixel-wide widget under the given parent. The returned
 * struct holds plain pointers to the parts callers drive. The Qt parent owns every widget, so the
 * pointers stay valid only as long as that parent. Exactly one of the two date pickers is built,
 * chosen by the flag.
 */
#pragma once

// The search controls stacked as the list panel of the browser page holds them, at the panel's
// narrowest width; for the rendering test and the demo program.
#include "app/browser/dates_picker/compact_date_picker.h"
#include "app/browser/dates_picker/date_picker_measurement.h"
#include "app/browser/scope_dropdown.h"
#include "app/browser/searchbar/search_bar_app.h"
#include "app/shell/icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvan::app::testing {

struct SearchPanel
{
    QWidget* panel = nullptr;
    SearchBarApp* searchBar = nullptr;
    ScopeDropdown* scopes = nullptr;
    CompactDatePicker* compact = nullptr;       // when built without the calendar
    DatePickerMeasurement* calendar = nullptr;  // when built with it
};

inline SearchPanel buildSearchPanel(QuerySelectionNotifier& selection, bool withCalendar,
                                    QWidget* parent)
{
    SearchPanel s;
    s.panel = new QWidget(parent);
    // Every row is laid out against this fixed width. The rendering test adds 5-pixel margins
    // around it to make a 230-pixel image.
    s.panel->setFixedWidth(220);
    auto* column = new QVBoxLayout(s.panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    s.searchBar = new SearchBarApp(selection, s.panel);
    column->addWidget(s.searchBar);
    auto* scopeRow = new QHBoxLayout;
    // This icon and the date-range icon below are shown only; nothing here connects them to a
    // slot.
    auto* layers = new IconButton(IconKind::layers, QString(), s.panel);
    layers->setIconSize(20);
    layers->setFixedSize(22, 22);
    scopeRow->addWidget(layers);
    scopeRow->addSpacing(5);
    scopeRow->addWidget(new QLabel(QStringLiteral("Scope: "), s.panel));
    s.scopes = new ScopeDropdown(selection, s.panel);
    scopeRow->addWidget(s.scopes, 1);
    column->addLayout(scopeRow);
    auto* dateRow = new QHBoxLayout;
    auto* toggle = new IconButton(IconKind::dateRange, QStringLiteral("Date Picker"), s.panel);
    toggle->setIconSize(20);
    toggle->setFixedSize(22, 22);
    dateRow->addWidget(toggle, 0, Qt::AlignTop);
    dateRow->addSpacing(5);
    // Only the pointer of the picker built here is set. The other one stays nullptr in the
    // returned struct.
    if (withCalendar) {
        s.calendar = new DatePickerMeasurement(selection, s.panel);
        dateRow->addWidget(s.calendar, 1);
    } else {
        s.compact = new CompactDatePicker(selection, s.panel);
        dateRow->addWidget(s.compact, 1);
    }
    column->addLayout(dateRow);
    auto* divider = new QFrame(s.panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(10);
    column->addWidget(divider);
    // The stretch keeps the rows packed at the top when the panel is given more height than they
    // need.
    column->addStretch(1);
    return s;
}

}  // namespace sorvan::app::testing
