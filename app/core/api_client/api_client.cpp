/*
 * Wraps the generated dataset-service client as a process-wide singleton that owns the login
 * state. The constructor installs auth interceptors and a status rule that turns any 401 into
 * `logOut`. `logOut` bumps a session counter, so a token refresh answered afterwards is dropped.
 * Login and the stored-token check set the bearer and the current user. The facade methods then
 * read datasets, dates, attributes, files, scopes, users and schemas, with paged lists read by
 * `readAllPages` and large search answers converted on a worker thread.
 */
#include "app/core/api_client/api_client.h"

#include "app/core/api_client/auth_interceptors.h"
#include "app/core/api_client/http_clients.h"
#include "app/core/api_client/preferences_store.h"
#include "app/core/api_client/secret_store.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/dates_picker/day_list.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/query_selection_notifier.h"
#include "service_client/http/http_client.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace sorvan::app {

namespace {

bool isUnauthorized(const brannoc::HttpError& e)
{
    // A failure with no response, such as a connection error, does not count as a 401.
    return e.response() && e.response()->statusCode == 401;
}

template <class T>
using PageReader =
    std::function<QCoro::Task<brannoc::TypedResponse<brannoc::List<T>>>(int64_t offset)>;

// Every page from the first, read while pages come back full: a full page means there may be
// more.
template <class T>
QCoro::Task<std::vector<T>> readAllPages(PageReader<T> readPage, int64_t pageSize)
{
    // With a page size of 500, pages of 500, 500 and 120 are asked for at offsets 0, 500 and 1000,
    // giving 1120 items. When the total is an exact multiple, one more request returns an empty
    // page, which ends the loop.
    std::vector<T> all;
    int64_t offset = 0;
    while (true) {
        auto page = co_await readPage(offset);
        // An answer without data ends the read and keeps what was gathered.
        if (!page.data) {
            break;
        }
        all.insert(all.end(), page.data->begin(), page.data->end());
        if (static_cast<int64_t>(page.data->size()) < pageSize) {
            break;
        }
        // The offset advances by the count actually received, not by the page size.
        offset += static_cast<int64_t>(page.data->size());
    }
    co_return all;
}

}  // namespace

ApiClient& ApiClient::instance()
{
    // Allocated once on first call and never deleted, so no destructor runs at process exit.
    static ApiClient* client = new ApiClient();
    return *client;
}

ApiClient::ApiClient() : BrannocClient(serviceHttpClient()), _storedTokens(defaultSecretStore())
{
    httpClient()->addInterceptor(std::make_shared<AuthErrorInterceptor>());
    httpClient()->addInterceptor(std::make_shared<TokenExpiredInterceptor>(_storedTokens));
    httpClient()->setValidateStatus([this](int status) { return acceptStatus(status); });
}

void ApiClient::setNavigator(Navigator navigator)
{
    if (_navigator) {
        throw std::logic_error("Field 'navigatorKey' has already been initialized.");
    }
    _navigator = std::move(navigator);
}

bool ApiClient::acceptStatus(int status)
{
    // 204 is accepted; 302 and 500 are rejected without a log-out.
    if (status == 401) {
        consoleTrace(QStringLiteral("got 401, logging out"));
        logOut();
        // The request that got it fails: nothing may take a refused call for a success.
        return false;
    }
    return status >= 200 && status <= 299;
}

void ApiClient::logOut()
{
    // Bumped first, so a `refreshAuthToken` already waiting for its answer sees the change and
    // drops it.
    ++_session;
    // No later request may carry the old bearer, and nothing may write the tokens back.
    startDetached(_storedTokens.removeFromStorage());
    _storedTokens.clear();
    clearOAuthToken();
    try {
        // A failure to clear preferences is reported but does not stop the rest of the log-out.
        PreferencesStore().removeFromStorage();
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
    // Before navigating: the login page builds its caption bar from the user held now.
    _currentUser.reset();
    QuerySelectionNotifier::instance().clear();
    // Without a navigator, the state is cleared but no page changes.
    if (_navigator) {
        _navigator(QStringLiteral("/login"));
    }
}

QCoro::Task<bool> ApiClient::login(QString username, QString password, bool remember)
{
    const LoginOutcome outcome =
        co_await loginWithOutcome(std::move(username), std::move(password), remember);
    co_return outcome.loggedIn;
}

QCoro::Task<ApiClient::LoginOutcome> ApiClient::loginWithOutcome(QString username, QString password,
                                                                 bool remember)
{
    LoginOutcome outcome;
    try {
        // Only std::exception failures are caught, and they end as loggedIn false with the failure
        // kept. This includes a throwing user-info request made after the token was set.
        auto response = co_await getTokenApi().getTokenApiV2TokenPost(
            "password", username.toStdString(), password.toStdString());
        if (!response.data) {
            throw std::runtime_error("the token answer carries no token");
        }
        const brannoc::Token token = *response.data;
        setOAuthToken(token.accessToken());
        consoleTrace(QStringLiteral("logged in successully"));
        _storedTokens.setPersistent(remember);
        _storedTokens.setFromValues(QString::fromStdString(token.accessToken()),
                                    QString::fromStdString(token.refreshToken()),
                                    token.expiresAt());
        auto me = co_await getUserApi().getMyUserInfoApiV2UserMeGet();
        // A non-200 user answer leaves `_currentUser` unchanged while the login still counts as a
        // success.
        if (me.statusCode == 200 && me.data) {
            _currentUser = *me.data;
        }
        outcome.loggedIn = true;
        co_return outcome;
    } catch (const std::exception& e) {
        consoleTrace(QStringLiteral("Exception when authenticating: ") +
                     QString::fromUtf8(e.what()));
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

QCoro::Task<bool> ApiClient::checkIfLoggedIn()
{
    co_await _storedTokens.loadFromStorage();
    // Both tokens must be present; otherwise no request is sent.
    if (!_storedTokens.refreshToken() || !_storedTokens.accessToken()) {
        co_return false;
    }
    consoleTrace(QStringLiteral("Access token found, skipping login"));
    setOAuthToken(*_storedTokens.accessToken());
    std::optional<brannoc::TypedResponse<brannoc::UserReadWithScopes>> me;
    bool unauthorized = false;
    try {
        me = co_await getUserApi().getMyUserInfoApiV2UserMeGet();
    } catch (const brannoc::HttpError& e) {
        if (!isUnauthorized(e)) {
            // Any other HTTP failure propagates to the caller, and exceptions of other kinds are
            // not caught here at all.
            throw;
        }
        unauthorized = true;  // the status rule has logged out already
    }
    if (unauthorized) {
        consoleTrace(QStringLiteral("toekn not valid, logging out"));
        co_return false;
    }
    // A 2xx answer other than 200 yields false without logging out.
    if (me->statusCode == 200) {
        consoleTrace(QStringLiteral("token valid"));
        if (me->data) {
            _currentUser = *me->data;
        }
        co_return true;
    }
    co_return false;
}

QCoro::Task<void> ApiClient::refreshAuthToken()
{
    // Captured before the request, so a `logOut` during the wait can be detected afterwards.
    const uint64_t session = _session;
    if (!_storedTokens.refreshToken()) {
        throw std::runtime_error("no refresh token is stored");
    }
    const std::string refreshToken = _storedTokens.refreshToken()->toStdString();
    auto response = co_await getTokenApi().getTokenApiV2TokenPost("refresh_token", std::nullopt,
                                                                  std::nullopt, refreshToken);
    if (session != _session) {
        consoleTrace(QStringLiteral("dropping a token refresh that was answered after a log-out"));
        co_return;
    }
    if (response.data) {
        const brannoc::Token token = *response.data;
        _storedTokens.setFromValues(QString::fromStdString(token.accessToken()),
                                    QString::fromStdString(token.refreshToken()),
                                    token.expiresAt());
        setOAuthToken(token.accessToken());
        consoleTrace(QStringLiteral("token successfully refreshed"));
    } else if (response.statusCode == 401) {
        logOut();
    } else {
        consoleTrace(QStringLiteral("refresh falied: null"));
    }
}

brannoc::DatasetSearch ApiClient::buildDatasetSearch(const QuerySelectionNotifier& selection,
                                                     const std::optional<DateTime>& fromDateOnwards)
{
    if (!selection.scope()) {
        throw std::logic_error("A dataset search needs a selected scope");
    }
    // `fromDateOnwards` wins over the selected day as the start, but the end still follows the
    // selected day. With no day selected, there is no end, and the start is only `fromDateOnwards`
    // when given.
    std::optional<DateTime> start = fromDateOnwards;
    std::optional<DateTime> end;
    if (selection.date()) {
        if (!start) {
            start = selection.date()->toUtc();
        }
        end = nextLocalDay(*selection.date()).toUtc();
    }
    // Copied out before the builder lambda, which captures it by reference.
    const std::string scopeUuid = selection.scope()->uuid();
    return brannoc::DatasetSearch::create([&](brannoc::DatasetSearch::Builder& b) {
        b.scopeUuids(brannoc::StringList{scopeUuid});
        b.attributes(selection.attributes());
        if (selection.searchQuery()) {
            b.searchQuery(selection.searchQuery()->toStdString());
        }
        if (selection.ranking()) {
            b.ranking(*selection.ranking());
        }
        if (start) {
            b.startDate(*start);
        }
        if (end) {
            b.endDate(*end);
        }
    });
}

namespace {
// Up to this many records are converted on the calling thread.
constexpr size_t kWrapOnWorkerCount = 500;
}  // namespace

QCoro::Task<std::vector<DatasetDB>> ApiClient::getMeasurementsList(
    std::optional<DateTime> fromDateOnwards, std::optional<int64_t> limit,
    std::optional<int64_t> offset, std::shared_ptr<brannoc::CancelToken> cancelToken)
{
    brannoc::DatasetSearch search =
        buildDatasetSearch(QuerySelectionNotifier::instance(), fromDateOnwards);
    auto response = co_await getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(
        search, offset, limit, std::move(cancelToken));
    if (!response.data) {
        co_return std::vector<DatasetDB>();
    }
    // Read before `records` takes the data by move.
    const size_t count = response.data->size();
    auto wrap = [records = std::move(*response.data)]() mutable {
        auto result = std::make_shared<std::vector<DatasetDB>>();
        result->reserve(records.size());
        for (const auto& d : records) {
            result->push_back(DatasetDB::fromRemoteDataset(d));
        }
        // Releases the service records inside the wrapping call, on the worker thread when one is
        // used.
        records = {};
        return result;
    };
    // A service may answer with far more than the page asked for: wrapping that many is done on
    // a worker thread (handing over a pointer: a future's result is copied).
    if (count > kWrapOnWorkerCount) {
        auto wrapped = co_await QtConcurrent::run(std::move(wrap));
        co_return std::move(*wrapped);
    }
    co_return std::move(*wrap());
}

QCoro::Task<std::vector<DateTime>> ApiClient::getDistinctDates()
{
    return getDistinctDates(QuerySelectionNotifier::instance());
}

QCoro::Task<std::vector<DateTime>> ApiClient::getDistinctDates(
    const QuerySelectionNotifier& selection)
{
    // The selection is read when the request is built, before the first suspension, so later
    // changes to it do not affect this request.
    auto response = co_await getDatasetsApi().datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(
        selection.getDatsetSelection());
    std::vector<DateTime> days;
    if (response.data) {
        for (const auto& d : *response.data) {
            days.push_back(d.toDateTime());
        }
    }
    co_return days;
}

QCoro::Task<std::optional<brannoc::StringListMap>> ApiClient::getDistinctAttributes()
{
    return getDistinctAttributes(QuerySelectionNotifier::instance());
}

QCoro::Task<std::optional<brannoc::StringListMap>> ApiClient::getDistinctAttributes(
    const QuerySelectionNotifier& selection)
{
    auto response = co_await getDatasetsApi().datasetGetAttributesApiV2DatasetsAttributesPost(
        selection.getDatsetSelection());
    std::optional<brannoc::StringListMap> result = response.data;
    co_return result;
}

QCoro::Task<std::optional<brannoc::DatasetRead>> ApiClient::getDataset(std::string datasetUuid)
{
    auto response =
        co_await getDatasetsApi().readDatasetApiV2DatasetGet(brannoc::makeDatasetUuid(datasetUuid));
    // A missing body yields nullopt rather than a failure.
    std::optional<brannoc::DatasetRead> result = response.data;
    co_return result;
}

QCoro::Task<void> ApiClient::updateDataset(std::string datasetUuid, brannoc::DatasetUpdate update)
{
    // The answer is discarded; only a failure is reported, by throwing.
    co_await getDatasetsApi().updateDatasetApiV2DatasetPatch(update, datasetUuid);
}

QCoro::Task<std::optional<std::vector<brannoc::FileRead>>> ApiClient::getFileVersions(
    std::string fileUuid)
{
    const brannoc::FileSelect select =
        brannoc::FileSelect::create([&](brannoc::FileSelect::Builder& b) { b.uuid(fileUuid); });
    auto response = co_await getFilesApi().readFileApiV2FileGet(select);
    std::optional<std::vector<brannoc::FileRead>> result = response.data;
    co_return result;
}

QCoro::Task<std::optional<brannoc::FileRead>> ApiClient::getFileWithVersion(std::string fileUuid,
                                                                            int64_t versionId)
{
    // The first version whose id matches is returned; no match, or no version list, gives nullopt.
    const auto versions = co_await getFileVersions(fileUuid);
    std::optional<brannoc::FileRead> match;
    if (versions) {
        for (const auto& v : *versions) {
            if (v.versionId() == versionId) {
                match = v;
                break;
            }
        }
    }
    co_return match;
}

QCoro::Task<std::vector<brannoc::ScopeReadWithUsers>> ApiClient::getScopes()
{
    // Named before the co_await: g++ 12 destroys the captures of a lambda written inside one
    // twice.
    PageReader<brannoc::ScopeReadWithUsers> readPage = [this](int64_t offset) {
        // The scopes endpoint is given the page size as its limit, matching the fullness test in
        // `readAllPages`.
        return getScopeApi().getScopesApiV2ScopesGet(offset, kPageSize);
    };
    auto all = co_await readAllPages(std::move(readPage), kPageSize);
    co_return all;
}

QCoro::Task<std::vector<brannoc::UserRead>> ApiClient::getUsers()
{
    // The users endpoint takes no limit; the service's pages hold kPageSize.
    PageReader<brannoc::UserRead> readPage = [this](int64_t offset) {
        return getUserApi().getUsersApiV2UsersGet(offset);
    };
    auto all = co_await readAllPages(std::move(readPage), kPageSize);
    co_return all;
}

QCoro::Task<std::optional<brannoc::UserReadWithScopes>> ApiClient::getUserMe()
{
    auto response = co_await getUserApi().getMyUserInfoApiV2UserMeGet();
    std::optional<brannoc::UserReadWithScopes> result;
    // Only a 200 answer yields the user; any other status gives nullopt.
    if (response.statusCode == 200) {
        result = response.data;
    }
    co_return result;
}

QCoro::Task<std::optional<std::vector<brannoc::SchemaReadWithScopes>>> ApiClient::getSchemas()
{
    auto response = co_await getSchemaApi().getSchemasApiV2SchemasGet();
    std::optional<std::vector<brannoc::SchemaReadWithScopes>> result;
    // As with the user request, any status other than 200 gives nullopt.
    if (response.statusCode == 200) {
        result = response.data;
    }
    co_return result;
}

}  // namespace sorvan::app
