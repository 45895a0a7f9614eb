/*
 * Implements the dataset endpoint group. Each method builds its query parameters right away, wraps
 * any model in a JSON body writer, and passes both with its row of the endpoint table to
 * callEndpoint, which sends the request and decodes the answer. The body is written later, inside
 * callEndpoint, using the context's serializers. Every method that encodes a query value
 * dereferences `_context.serializers`, so that pointer must be set.
 */
#include "service_client/api/datasets_api.h"

#include "service_client/api/encode_query_parameter.h"
#include "service_client/api/endpoint_call.h"

namespace brannoc {

// A DatasetUuid is neither text nor a number, so encodeQueryParameter serializes it. The JSON
// string that comes out is sent as the bare "dataset_uuid" value.
QCoro::Task<TypedResponse<DatasetRead>> DatasetsApi::readDatasetApiV2DatasetGet(
    DatasetUuid datasetUuid) const
{
    const Serializers& s = *_context.serializers;
    QueryParameters query;
    query.set(QStringLiteral("dataset_uuid"), encodeQueryParameter(s, datasetUuid));
    // The trailing `{}` is an empty BodyWriter, so callEndpoint writes no body and sets no content
    // type.
    return callEndpoint<DatasetRead>(_context, endpoints::readDataset, std::move(query), {});
}

// Here the uuid arrives as a std::string, so it goes into "dataset_uuid" as it is, without passing
// through the serializers.
QCoro::Task<TypedResponse<JsonValue>> DatasetsApi::updateDatasetApiV2DatasetPatch(
    DatasetUpdate datasetUpdate, std::string datasetUuid) const
{
    const Serializers& s = *_context.serializers;
    QueryParameters query;
    query.set(QStringLiteral("dataset_uuid"), encodeQueryParameter(s, datasetUuid));
    return callEndpoint<JsonValue>(_context, endpoints::updateDataset, std::move(query),
                                   jsonBody(std::move(datasetUpdate)));
}

QCoro::Task<TypedResponse<List<DatasetRead>>> DatasetsApi::datasetSearchApiV2DatasetsSearchPost(
    DatasetSearch datasetSearch, std::optional<int64_t> offset, std::optional<int64_t> limit,
    std::shared_ptr<CancelToken> cancelToken) const
{
    const Serializers& s = *_context.serializers;
    QueryParameters query;
    // Offset and limit are added only when given. An absent one leaves its key out entirely; the
    // optional overload of encodeQueryParameter would instead send an empty value.
    if (offset) {
        query.set(QStringLiteral("offset"), encodeQueryParameter(s, *offset));
    }
    if (limit) {
        query.set(QStringLiteral("limit"), encodeQueryParameter(s, *limit));
    }
    // Search is the only dataset call that takes a cancel token. A null token passes through and
    // leaves the call uncancellable.
    return callEndpoint<List<DatasetRead>>(_context, endpoints::datasetSearch, std::move(query),
                                           jsonBody(std::move(datasetSearch)),
                                           std::move(cancelToken));
}

// No query is built; the selection travels only as the JSON body.
QCoro::Task<TypedResponse<List<Date>>>
DatasetsApi::datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(
    DatasetSelection datasetSelection) const
{
    return callEndpoint<List<Date>>(_context, endpoints::datasetDistinctDates, {},
                                    jsonBody(std::move(datasetSelection)));
}

QCoro::Task<TypedResponse<StringListMap>>
DatasetsApi::datasetGetAttributesApiV2DatasetsAttributesPost(
    DatasetSelection datasetSelection) const
{
    return callEndpoint<StringListMap>(_context, endpoints::datasetAttributes, {},
                                       jsonBody(std::move(datasetSelection)));
}

}  // namespace brannoc
