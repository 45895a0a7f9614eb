#pragma once

#include <QString>
#include <memory>
#include <string>

#include "service_client/api/datasets_api.h"
#include "service_client/api/files_api.h"
#include "service_client/api/schema_api.h"
#include "service_client/api/scope_api.h"
#include "service_client/api/token_api.h"
#include "service_client/api/user_api.h"
#include "service_client/http/http_client.h"
#include "service_client/model/serializers.h"

namespace brannoc {

// Entry object of the service client. It appends the four authentication
// interceptors to the HTTP client its creator configured (base address,
// time-outs and status rule stay the creator's), keeps the access token
// where they find it and hands out endpoint groups bound to that client.
class BrannocClient
{
public:
    explicit BrannocClient(std::shared_ptr<HttpClient> http);
    virtual ~BrannocClient();

    BrannocClient(const BrannocClient&) = delete;
    BrannocClient& operator=(const BrannocClient&) = delete;

    // Each call makes a new group; groups hold no state of their own.
    DatasetsApi getDatasetsApi() const;
    FilesApi getFilesApi() const;
    SchemaApi getSchemaApi() const;
    ScopeApi getScopeApi() const;
    TokenApi getTokenApi() const;
    UserApi getUserApi() const;

    // Stores the bearer token in the first OAuth interceptor of the chain;
    // does nothing when there is none.
    void setOAuthToken(const QString& token);
    void setOAuthToken(const std::string& token) { setOAuthToken(QString::fromStdString(token)); }
    // Forgets the stored token, so secured requests go out without bearer.
    void clearOAuthToken();

    const std::shared_ptr<HttpClient>& httpClient() const { return _http; }
    const Serializers& serializers() const { return *_serializers; }

private:
    ApiContext context() const { return ApiContext{_http, _serializers}; }

    std::shared_ptr<HttpClient> _http;
    const Serializers* _serializers;
};

}  // namespace brannoc
