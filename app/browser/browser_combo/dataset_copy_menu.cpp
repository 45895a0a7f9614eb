/*
 * Builds a popup menu from the entries computed once in the constructor, runs it, and copies the
 * chosen entry's text. Each action carries its entry's index as data, and exec maps that back into
 * _entries. onItemClicked then sets the clipboard, shows a snack bar and logs the choice.
 */
#include "app/browser/browser_combo/dataset_copy_menu.h"

#include "app/core/browser_combo/list_log.h"
#include "app/shell/snack_bar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace sorvan::app {

DatasetCopyMenu::DatasetCopyMenu(DatasetDB dataset)
    : _dataset(std::move(dataset)), _entries(copyMenuEntries(_dataset))
{}

std::unique_ptr<QMenu> DatasetCopyMenu::buildDropdownItems(QWidget* parent) const
{
    auto menu = std::make_unique<QMenu>(parent);
    menu->setObjectName(QStringLiteral("datasetCopyMenu"));
    menu->setStyleSheet(
        QStringLiteral("QMenu::item { min-height: %1px; padding: 0px 24px; }").arg(kItemHeight));
    for (size_t i = 0; i < _entries.size(); ++i) {
        QAction* action = menu->addAction(_entries[i].label);
        action->setData(int(i));
    }
    return menu;
}

bool DatasetCopyMenu::exec(const QPoint& globalPos, QWidget* context) const
{
    const std::unique_ptr<QMenu> menu = buildDropdownItems(context);
    QAction* chosen = menu->exec(globalPos);
    if (!chosen) {
        return false;
    }
    // The index was stored by buildDropdownItems from these same _entries, so it selects the entry
    // whose label was clicked.
    onItemClicked(_entries[size_t(chosen->data().toInt())].text, context);
    return true;
}

void DatasetCopyMenu::onItemClicked(const std::optional<QString>& text, QWidget* context)
{
    // An entry without text leaves the clipboard as it is but still gets its snack bar message and
    // log line.
    if (text) {
        QGuiApplication::clipboard()->setText(*text);
    }
    if (context) {
        SnackBar::showMessage(context, copyResultMessage(text));
    }
    qCDebug(lcDatasetList).noquote() << "Selected:" << (text ? *text : QStringLiteral("null"));
}

}  // namespace sorvan::app
