#pragma once

#include "app/core/api_client/stored_tokens.h"
#include "app/core/models/service_reader.h"
#include "common/date_time.h"
#include "service_client/brannoc_client.h"
#include "service_client/model/models.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvan::app {

class DatasetDB;
class QuerySelectionNotifier;

// The one connection of the application to the dataset service: login state, stored tokens,
// single-flight token refresh, the rule that turns a 401 into a log-out, and the facade the
// screens call. A process-wide singleton made on first use.
class ApiClient : public brannoc::BrannocClient, public ServiceReader
{
public:
    static ApiClient& instance();

    // Replaces the current page with a named route ("/login" at log-out). Set exactly once per
    // process; a second call throws std::logic_error.
    using Navigator = std::function<void(const QString& route)>;
    void setNavigator(Navigator navigator);
    bool hasNavigator() const { return static_cast<bool>(_navigator); }

    StoredTokens& storedTokens() { return _storedTokens; }
    const std::optional<brannoc::UserReadWithScopes>& currentUser() const { return _currentUser; }

    // Password login. True when the service gave a token; false for any failure (wrong
    // credentials included). With remember == false the tokens stay in memory for this run only.
    QCoro::Task<bool> login(QString username, QString password, bool remember = true);
    // The same, with what made it fail: null after a success, else the failure (an HttpError when
    // the service's answer, or the lack of one, was the cause).
    struct LoginOutcome
    {
        bool loggedIn = false;
        std::exception_ptr failure;
    };
    QCoro::Task<LoginOutcome> loginWithOutcome(QString username, QString password,
                                               bool remember = true);
    // Reuses stored tokens: true when both are stored and the service answers the user request
    // with 200; false without tokens (no request is sent) or on 401. Other failures throw.
    QCoro::Task<bool> checkIfLoggedIn();
    // Removes the stored tokens and selection, forgets the tokens held in memory and the bearer,
    // drops the current user, clears the selection silently and then goes to "/login" (so the
    // new page sees no user). Returns at once.
    void logOut();
    // The refresh-token grant; a late answer after a log-out is dropped.
    QCoro::Task<void> refreshAuthToken();

    // Facade. None of these catch: a failure of the HTTP client (a 401 included) or of reading an
    // answer fails the operation. A search whose token is cancelled fails with an error of kind
    // cancel and its connection is closed.
    QCoro::Task<std::vector<DatasetDB>> getMeasurementsList(
        std::optional<DateTime> fromDateOnwards = std::nullopt,
        std::optional<int64_t> limit = std::nullopt, std::optional<int64_t> offset = std::nullopt,
        std::shared_ptr<brannoc::CancelToken> cancelToken = nullptr);
    QCoro::Task<std::vector<DateTime>> getDistinctDates();
    QCoro::Task<std::optional<brannoc::StringListMap>> getDistinctAttributes();
    // The same for a given selection, read when the call is made.
    QCoro::Task<std::vector<DateTime>> getDistinctDates(const QuerySelectionNotifier& selection);
    QCoro::Task<std::optional<brannoc::StringListMap>> getDistinctAttributes(
        const QuerySelectionNotifier& selection);
    QCoro::Task<std::optional<brannoc::DatasetRead>> getDataset(std::string datasetUuid) override;
    QCoro::Task<void> updateDataset(std::string datasetUuid, brannoc::DatasetUpdate update);
    QCoro::Task<std::optional<std::vector<brannoc::FileRead>>> getFileVersions(
        std::string fileUuid);
    QCoro::Task<std::optional<brannoc::FileRead>> getFileWithVersion(std::string fileUuid,
                                                                     int64_t versionId) override;
    // Every page of 500 is read while pages come back full.
    QCoro::Task<std::vector<brannoc::ScopeReadWithUsers>> getScopes();
    QCoro::Task<std::vector<brannoc::UserRead>> getUsers();
    QCoro::Task<std::optional<brannoc::UserReadWithScopes>> getUserMe();
    QCoro::Task<std::optional<std::vector<brannoc::SchemaReadWithScopes>>> getSchemas();

    // The search body for the current selection: start = fromDateOnwards, else the selected day
    // in UTC; end = the next local midnight after the selected day, in UTC, whenever a day is
    // selected (23 or 25 hours on the days the clocks change). Throws
    // std::logic_error without a selected scope.
    static brannoc::DatasetSearch buildDatasetSearch(
        const QuerySelectionNotifier& selection, const std::optional<DateTime>& fromDateOnwards);

    static constexpr int64_t kPageSize = 500;

private:
    ApiClient();
    bool acceptStatus(int statusCode);

    StoredTokens _storedTokens;
    std::optional<brannoc::UserReadWithScopes> _currentUser;
    Navigator _navigator;
    // Counts log-outs, so an answer to a request sent before one is not applied after it.
    uint64_t _session = 0;
};

}  // namespace sorvan::app
