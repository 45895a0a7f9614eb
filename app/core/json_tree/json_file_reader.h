#pragma once

#include "app/core/json_tree/json_tree_builder.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <memory>

namespace sorvan::app {

// A JSON file read and decoded into its tree, or the short text that says why not.
struct JsonFileContent
{
    JsonTree tree;
    QString error;  // empty: the tree
    qint64 bytes = 0;
};

// Reads the whole file as UTF-8 JSON and decodes it. Throws JsonDecodeCancelled once `cancel` is
// set.
JsonFileContent readJsonFile(const QString& path, const std::atomic<bool>* cancel = nullptr);

// readJsonFile on a worker thread, so that a large file does not hold up the window. Setting
// `cancel` ends the work early; the result is then a content without tree or error.
QFuture<std::shared_ptr<JsonFileContent>> readJsonFileInBackground(
    const QString& path, std::shared_ptr<std::atomic<bool>> cancel);

}  // namespace sorvan::app
