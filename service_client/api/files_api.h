#pragma once

#include "service_client/api/endpoint.h"
#include "service_client/model/models.h"

namespace brannoc {

// The versions of one file.
class FilesApi
{
public:
    explicit FilesApi(ApiContext context) : _context(std::move(context)) {}

    // A GET whose selector travels as its JSON body.
    QCoro::Task<TypedResponse<List<FileRead>>> readFileApiV2FileGet(FileSelect fileSelect) const;

private:
    ApiContext _context;
};

}  // namespace brannoc
