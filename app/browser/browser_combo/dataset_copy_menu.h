#pragma once

#include "app/core/browser_combo/dataset_copy_texts.h"
#include "app/core/models/dataset_db.h"

#include <QPoint>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace sorvan::app {

// The copy-to-clipboard menu of one dataset: its uuid, alternative uid, details text or a Python
// snippet. Made each time it opens, for the dataset as its owner holds it then; the texts are
// taken when it opens. Used by the list tiles and the plots panel's header.
class DatasetCopyMenu
{
public:
    static constexpr int kItemHeight = 48;

    explicit DatasetCopyMenu(DatasetDB dataset);

    const DatasetDB& dataset() const { return _dataset; }
    const std::vector<CopyMenuEntry>& entries() const { return _entries; }

    // A popup menu with the four entries; each action's data is its entry's index.
    std::unique_ptr<QMenu> buildDropdownItems(QWidget* parent) const;
    // Shows the menu at `globalPos` and copies the chosen entry; false when it was dismissed.
    bool exec(const QPoint& globalPos, QWidget* context) const;

    // Puts the text on the clipboard ("Copied to Clipboard"), or for none says there is nothing
    // to copy; both as a snack bar over the window of `context`.
    static void onItemClicked(const std::optional<QString>& text, QWidget* context);

private:
    DatasetDB _dataset;
    std::vector<CopyMenuEntry> _entries;
};

}  // namespace sorvan::app
