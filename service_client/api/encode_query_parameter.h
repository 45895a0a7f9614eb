#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <string>
#include <type_traits>

#include "service_client/model/serializers.h"

namespace brannoc {

// The one rule by which an endpoint argument becomes a query (or form) value:
// absent gives "", texts and numbers go in unchanged, anything else goes in as
// the registry writes it (a DatasetUuid as its bare uuid text).
template <class T>
QVariant encodeQueryParameter(const Serializers& serializers, const T& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return QString::fromStdString(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        return QVariant::fromValue(static_cast<qint64>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return QVariant::fromValue(static_cast<double>(value));
    } else {
        const JsonValue json = serializers.serialize(value);
        if (json.isNull()) {
            return QString();
        }
        if (auto text = json.stringValue()) {
            return QString::fromStdString(*text);
        }
        return QString::fromStdString(json.dump());
    }
}

template <class T>
QVariant encodeQueryParameter(const Serializers& serializers, const std::optional<T>& value)
{
    return value ? encodeQueryParameter(serializers, *value) : QVariant(QString());
}

}  // namespace brannoc
