/*
 * Implements the file endpoint: the FileSelect goes as a JSON body with no query, and a list of
 * FileRead comes back.
 */
#include "service_client/api/files_api.h"

#include "service_client/api/endpoint_call.h"

namespace brannoc {

QCoro::Task<TypedResponse<List<FileRead>>> FilesApi::readFileApiV2FileGet(
    FileSelect fileSelect) const
{
    return callEndpoint<List<FileRead>>(_context, endpoints::readFile, {},
                                        jsonBody(std::move(fileSelect)));
}

}  // namespace brannoc
