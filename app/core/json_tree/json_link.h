#pragma once

#include "app/core/json_tree/node_view_model_state.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace sorvan::app {

constexpr qsizetype kMaxLinkLength = 8192;

// What a value of the JSON tree opens when it is a link: an http or https address with a host
// and a path ("https://host/", "https://host/a/b"), or the absolute path of an existing file that
// is not a program. Everything else is plain text: other schemes (javascript:, file:, data:, ...),
// addresses without a path, relative paths, folders, network paths ("//host/share"), and every
// value that is not a text, and texts longer than any address or path (kMaxLinkLength). The
// file test looks at the disk: ask again before opening.
std::optional<QUrl> linkTargetOf(QStringView text);
std::optional<QUrl> linkTargetOf(const NodeViewModelState& node);

}  // namespace sorvan::app
