// The non-visual rules of the search controls: attribute filtering and sorting, chip presses,
// the choice of the scope, and the error texts the controls show.

#include "app/core/error_text.h"
#include "app/core/latest_request.h"
#include "app/core/scope_dropdown/scope_choice.h"
#include "app/core/searchbar/attribute_filter.h"
#include "service_client/http/http_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>

using namespace sorvan;
using namespace sorvan::app;

namespace {

struct FilterCase
{
    const char* name;
    const char* query;
    AttributeEntries expected;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

const AttributeEntries& offered()
{
    static const AttributeEntries all = {
        {"sample", {"xAbz", "xyz"}},
        {"abmessung", {"klein"}},  // the name holds "ab", no value does
        {"cooler", {"ÄBC", "dry", "LN2"}},
    };
    return all;
}

class AttributeFilterTest : public ::testing::TestWithParam<FilterCase>
{
};

}  // namespace

TEST_P(AttributeFilterTest, KeepsMatchingValues)
{
    const FilterCase c = GetParam();
    EXPECT_EQ(filterAttributes(offered(), QString::fromUtf8(c.query)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeFilterTest,
    ::testing::Values(
        FilterCase{"empty", "", offered()},
        FilterCase{"caseAndPosition", "ab", {{"sample", {"xAbz"}}}},
        FilterCase{"upperQuery", "XY", {{"sample", {"xyz"}}}},
        FilterCase{"nonAscii", "äb", {{"cooler", {"ÄBC"}}}},
        FilterCase{"severalAttributes", "n", {{"abmessung", {"klein"}}, {"cooler", {"LN2"}}}},
        FilterCase{"nothing", "qq", {}}));

TEST(AttributeSort, FewestValuesFirstAnswerOrderOnTies)
{
    brannoc::StringListMap answer;
    answer.set("five", {"1", "2", "3", "4", "5"});
    answer.set("two", {"a", "b"});
    answer.set("oneA", {"x"});
    answer.set("twoB", {"c", "d"});
    answer.set("oneB", {"y"});
    const AttributeEntries sorted = sortAttributes(answer);
    std::vector<std::string> names;
    for (const auto& e : sorted) {
        names.push_back(e.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"oneA", "oneB", "two", "twoB", "five"}));
    EXPECT_TRUE(sortAttributes({}).empty());
}

TEST(ChipPresses, DecidedOnTheSelectionAtThePress)
{
    QuerySelectionNotifier selection;
    int notified = 0;
    QObject::connect(&selection, &QuerySelectionNotifier::changed, [&] { ++notified; });
    EXPECT_TRUE(toggleValue(selection, "sample", "S1"));
    EXPECT_TRUE(toggleValue(selection, "sample", "S2"));
    EXPECT_TRUE(toggleValue(selection, "cooler", "dry"));
    EXPECT_EQ(chosenValues(selection.attributes()),
              (std::vector<ChosenValue>{{"sample", "S1"}, {"sample", "S2"}, {"cooler", "dry"}}));
    // A chip drawn as chosen that another control has removed meanwhile adds nothing twice and
    // never asks to remove what is not chosen.
    EXPECT_TRUE(removeChosenValue(selection, "sample", "S1"));
    EXPECT_FALSE(removeChosenValue(selection, "sample", "S1"));
    EXPECT_FALSE(removeChosenValue(selection, "nothing", "S1"));
    EXPECT_FALSE(toggleValue(selection, "sample", "S2"));
    EXPECT_EQ(chosenValues(selection.attributes()), (std::vector<ChosenValue>{{"cooler", "dry"}}));
    EXPECT_EQ(notified, 5);
    // A value chosen twice shows twice; a removal takes one.
    selection.addAttribute("cooler", "dry");
    EXPECT_EQ(chosenValues(selection.attributes()).size(), 2u);
    EXPECT_TRUE(removeChosenValue(selection, "cooler", "dry"));
    EXPECT_EQ(chosenValues(selection.attributes()), (std::vector<ChosenValue>{{"cooler", "dry"}}));
}

namespace {

brannoc::ScopeRead scope(const std::string& uuid, const std::string& name,
                         const std::string& description)
{
    return brannoc::ScopeRead::create([&](brannoc::ScopeRead::Builder& b) {
        b.name(name).uuid(uuid).description(description).archived(false);
        b.created(DateTime::utc(2024, 1, 2)).modified(DateTime::utc(2024, 1, 9));
    });
}

const std::string kUuidA = "0a1b2c3d-0000-4000-8000-00000000000a";
const std::string kUuidB = "0a1b2c3d-0000-4000-8000-00000000000b";
const std::string kUuidC = "0a1b2c3d-0000-4000-8000-00000000000c";

}  // namespace

TEST(ScopeChoiceRule, MatchedByUuidElseFirst)
{
    const std::vector<brannoc::ScopeRead> answer = {scope(kUuidA, "A", "a"),
                                                    scope(kUuidB, "B", "b")};
    // Nothing selected: the first scope.
    ScopeChoice c = chooseScope(answer, std::nullopt);
    EXPECT_EQ(c.shown, std::optional<size_t>(0));
    ASSERT_TRUE(c.select);
    EXPECT_EQ(c.select->uuid(), kUuidA);
    // The stored record differs from the service's (a new description): found by uuid, kept.
    c = chooseScope(answer, scope(kUuidB, "B", "old text"));
    EXPECT_EQ(c.shown, std::optional<size_t>(1));
    EXPECT_FALSE(c.select);
    // The stored scope is gone: the first scope.
    c = chooseScope(answer, scope(kUuidC, "C", "c"));
    EXPECT_EQ(c.shown, std::optional<size_t>(0));
    ASSERT_TRUE(c.select);
    EXPECT_EQ(c.select->uuid(), kUuidA);
    // No scopes: nothing shown, nothing chosen, whatever was selected.
    c = chooseScope({}, scope(kUuidC, "C", "c"));
    EXPECT_FALSE(c.shown);
    EXPECT_FALSE(c.select);
}

TEST(ScopeChoiceRule, OffersTheDropdownFieldsOnly)
{
    const auto full = brannoc::ScopeReadWithUsers::create([](auto& b) {
        b.name("A").uuid(kUuidA).description("a").archived(true);
        b.created(DateTime::utc(2024, 1, 2)).modified(DateTime::utc(2024, 1, 9));
        b.users(brannoc::List<brannoc::UserRead>{});
    });
    const brannoc::ScopeRead s = scopeWithoutMembers(full);
    EXPECT_EQ(s.name(), "A");
    EXPECT_EQ(s.uuid(), kUuidA);
    EXPECT_EQ(s.description(), "a");
    EXPECT_TRUE(s.archived());
    EXPECT_EQ(s.created(), DateTime::utc(2024, 1, 2));
    EXPECT_EQ(s.modified(), DateTime::utc(2024, 1, 9));
    EXPECT_FALSE(s.schema());
    EXPECT_FALSE(offersOwnScopes(std::nullopt));
}

TEST(LatestRequestGuard, OnlyTheNewestTicketCounts)
{
    LatestRequest guard;
    const auto first = guard.next();
    const auto second = guard.next();
    EXPECT_FALSE(guard.isNewest(first));
    EXPECT_TRUE(guard.isNewest(second));
    guard.invalidate();
    EXPECT_FALSE(guard.isNewest(second));
}

namespace {

brannoc::RequestOptions requestWithSecrets()
{
    brannoc::RequestOptions r;
    r.method = "GET";
    r.baseUrl = QStringLiteral("http://127.0.0.1:4711");
    r.path = QStringLiteral("/api/v2/scopes/");
    r.queryParameters.set(QStringLiteral("offset"), 0);
    r.headers.set("Authorization", "Bearer secret-token-123");
    return r;
}

brannoc::HttpResponse answer(int status, const QString& message, nlohmann::ordered_json body)
{
    brannoc::HttpResponse response;
    response.statusCode = status;
    response.statusMessage = message;
    response.data = std::make_shared<const nlohmann::ordered_json>(std::move(body));
    return response;
}

std::string textOf(std::exception_ptr e)
{
    return shortErrorText(e).toStdString();
}

}  // namespace

TEST(ErrorTexts, ShortAndFreeOfTheRequest)
{
    using brannoc::HttpError;
    using brannoc::HttpErrorKind;
    struct Case
    {
        std::exception_ptr error;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(
             HttpError(HttpErrorKind::BadResponse, requestWithSecrets(),
                       QStringLiteral("The request returned an invalid status code of 500."),
                       answer(500, QStringLiteral("Internal Server Error"),
                              {{"detail", "Injected failure"}}))),
         "500 Internal Server Error: Injected failure"},
        // A detail that is not a text (a validation list) is left out.
        {std::make_exception_ptr(
             HttpError(HttpErrorKind::BadResponse, requestWithSecrets(), QString(),
                       answer(422, QString(), {{"detail", nlohmann::ordered_json::array({"x"})}}))),
         "422"},
        // Transport messages may quote the address with its query: the reason stays, the address
        // goes.
        {std::make_exception_ptr(HttpError(
             HttpErrorKind::ConnectionError, requestWithSecrets(),
             QStringLiteral("Connection refused: http://127.0.0.1:4711/api/v2/scopes/?offset=0"))),
         "Connection refused"},
        {std::make_exception_ptr(HttpError(HttpErrorKind::ConnectionError, requestWithSecrets(),
                                           QStringLiteral("http://127.0.0.1:4711/?a=secret"))),
         "Connection error"},
        // The client's own words of an answer that stopped or crawled say how much came.
        {std::make_exception_ptr(
             HttpError(HttpErrorKind::TooSlow, requestWithSecrets(),
                       QStringLiteral("The answer came too slowly (12.3 kB in 30 s)."))),
         "The answer came too slowly (12.3 kB in 30 s)."},
        {std::make_exception_ptr(HttpError(
             HttpErrorKind::ReceiveTimeout, requestWithSecrets(),
             QStringLiteral("The answer stopped coming (nothing more for 30 s after 4.1 MB)."))),
         "The answer stopped coming (nothing more for 30 s after 4.1 MB)."},
        {std::make_exception_ptr(HttpError(HttpErrorKind::Unknown, requestWithSecrets(),
                                           QStringLiteral("The response body is not valid JSON."),
                                           answer(200, QStringLiteral("OK"), "<html>"))),
         "The service's answer could not be read"},
        {std::make_exception_ptr(std::runtime_error("first line\nsecond line")), "first line"},
        {std::make_exception_ptr(42), "Unknown error"},
        {nullptr, "Unknown error"},
    };
    for (const auto& c : cases) {
        const std::string text = textOf(c.error);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.find("secret"), std::string::npos);
        EXPECT_EQ(text.find("127.0.0.1"), std::string::npos);
    }
    for (const auto& c : cases) {
        // Only failures of the HTTP client without an answer are "not reached" or "no answer".
        if (c.expected != "Connection refused" && c.expected != "Connection error") {
            EXPECT_FALSE(serviceNotReached(c.error)) << c.expected;
        }
    }
    const std::string longText =
        textOf(std::make_exception_ptr(std::runtime_error(std::string(300, 'x'))));
    EXPECT_EQ(QString::fromStdString(longText).size(), 120);
    // A path that a failure quotes is cut in its middle: the reason after it stays.
    const std::string path = "/data/" + std::string(2400, 'd') + "/run.h5";
    const std::string quoting = textOf(std::make_exception_ptr(sorvan::SentenceError(
        sorvan::Sentence("Error downloading file: could not move the download into ",
                         sorvan::Quoted{path}, " (the disk is full)"))));
    EXPECT_EQ(QString::fromStdString(quoting).size(), 120);
    EXPECT_TRUE(
        quoting.starts_with("Error downloading file: could not move the download into "
                            "/data/ddd"));
    EXPECT_TRUE(quoting.ends_with("ddd/run.h5 (the disk is full)")) << quoting;
}

// Where the service could not be reached, or gave no whole answer: its address, without
// credentials, path or query, and the reason. An answer of any status gives no such text.
TEST(ErrorTexts, NoAnswerNamesTheServiceAndTheReason)
{
    using brannoc::HttpError;
    using brannoc::HttpErrorKind;
    brannoc::RequestOptions request = requestWithSecrets();
    request.baseUrl = QStringLiteral("https://ann:secret@service.example:8443/?key=secret");
    const auto refused = std::make_exception_ptr(
        HttpError(HttpErrorKind::ConnectionError, request, QStringLiteral("Connection refused")));
    EXPECT_TRUE(serviceNotReached(refused));
    EXPECT_EQ(noAnswerText(refused).toStdString(),
              "The service at https://service.example:8443 could not be reached: Connection "
              "refused");
    EXPECT_TRUE(serviceNotReached(std::make_exception_ptr(HttpError(
        HttpErrorKind::ConnectionTimeout, request, QStringLiteral("No connection within 10 s.")))));

    HttpError stopped(HttpErrorKind::ReceiveTimeout, request,
                      QStringLiteral("The answer stopped coming (nothing for 30 s after its "
                                     "headers)."));
    stopped.setConnectionMade(true);
    EXPECT_FALSE(serviceNotReached(std::make_exception_ptr(stopped)));
    EXPECT_EQ(noAnswerText(std::make_exception_ptr(stopped)).toStdString(),
              "No whole answer came from the service at https://service.example:8443: The answer "
              "stopped coming (nothing for 30 s after its headers).");
    // A connection closed by the service after it was made: reached, not whole.
    HttpError cut(HttpErrorKind::ConnectionError, request,
                  QStringLiteral("The connection closed after 1.0 kB of the answer."));
    cut.setConnectionMade(true);
    EXPECT_FALSE(serviceNotReached(std::make_exception_ptr(cut)));

    for (const auto& answered :
         {std::make_exception_ptr(
              HttpError(HttpErrorKind::BadResponse, request, QString(),
                        answer(503, QStringLiteral("Service Unavailable"), {{"detail", "down"}}))),
          std::make_exception_ptr(HttpError(HttpErrorKind::TooLarge, request,
                                            QStringLiteral("The answer was too large."))),
          std::make_exception_ptr(std::runtime_error("the token answer carries no token"))}) {
        EXPECT_EQ(noAnswerText(answered), QString());
        EXPECT_FALSE(serviceNotReached(answered));
    }
}
