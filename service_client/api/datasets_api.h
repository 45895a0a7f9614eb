/*
 * Declares the dataset endpoint group, a const holder of one ApiContext. Each method returns a
 * QCoro task yielding a TypedResponse, whose result is absent when the answer body is empty.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "service_client/api/endpoint.h"
#include "service_client/model/models.h"

namespace brannoc {

// Search, read and update datasets; distinct days and attribute values.
class DatasetsApi
{
public:
    // Only the serializers pointer is kept, so the registry must outlive the group. The HTTP
    // client is shared with every other holder of the same context.
    explicit DatasetsApi(ApiContext context) : _context(std::move(context)) {}

    QCoro::Task<TypedResponse<DatasetRead>> readDatasetApiV2DatasetGet(
        DatasetUuid datasetUuid) const;
    QCoro::Task<TypedResponse<JsonValue>> updateDatasetApiV2DatasetPatch(
        DatasetUpdate datasetUpdate, std::string datasetUuid) const;
    // With the defaults, a search sends neither offset nor limit and cannot be cancelled.
    QCoro::Task<TypedResponse<List<DatasetRead>>> datasetSearchApiV2DatasetsSearchPost(
        DatasetSearch datasetSearch, std::optional<int64_t> offset = std::nullopt,
        std::optional<int64_t> limit = std::nullopt,
        std::shared_ptr<CancelToken> cancelToken = nullptr) const;
    QCoro::Task<TypedResponse<List<Date>>> datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(
        DatasetSelection datasetSelection) const;
    QCoro::Task<TypedResponse<StringListMap>> datasetGetAttributesApiV2DatasetsAttributesPost(
        DatasetSelection datasetSelection) const;

private:
    ApiContext _context;
};

}  // namespace brannoc
