/*
 * Decides whether a JSON text value opens as a link: the node overload passes only string values
 * on, and the text overload returns an http or https URL with a host and a rooted path, or the
 * local-file URL of an existing non-executable absolute path, and nothing otherwise.
 */
#include "app/core/json_tree/json_link.h"

#include <QDir>
#include <QFileInfo>

namespace sorvan::app {

std::optional<QUrl> linkTargetOf(QStringView view)
{
    if (view.size() > kMaxLinkLength) {
        return std::nullopt;
    }
    const QString text = view.toString();
    if (text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1String("\\\\"))) {
        return std::nullopt;  // a network path: even looking at it would reach out to a host
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        if (!url.host().isEmpty() && url.path().startsWith(QLatin1Char('/'))) {
            return url;
        }
        return std::nullopt;
    }
    // A text holding "://" is never taken as a file path, whatever its scheme.
    if (QDir::isAbsolutePath(text) && !text.contains(QLatin1String("://"))) {
        const QFileInfo file(text);
        if (file.isFile() && !file.isExecutable()) {
            return QUrl::fromLocalFile(file.absoluteFilePath());
        }
    }
    return std::nullopt;
}

std::optional<QUrl> linkTargetOf(const NodeViewModelState& node)
{
    if (node.kind() != JsonValueKind::string) {
        return std::nullopt;
    }
    return linkTargetOf(node.valueText());
}

}  // namespace sorvan::app
