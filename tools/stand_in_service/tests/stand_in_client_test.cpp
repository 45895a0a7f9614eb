// Drives the stand-in with the project's own service client: every endpoint
// must answer in the form the client reads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "service_client/brannoc_client.h"
#include "service_client/http/http_client.h"
#include "service_client/model/models.h"
#include "testing/errors.h"
#include "tools/stand_in_service/stand_in_service.h"
#include "tools/stand_in_service/tests/test_seed.h"

namespace {

using namespace brannoc;
using namespace standin::testing;
using standin::Listener;

template <class T>
T run(QCoro::Task<T> task)
{
    return sorvan::testkit::runBlocking(std::move(task));
}

// The HttpError a task fails with; fails the test when it succeeds or fails otherwise.
template <class T>
std::optional<HttpError> failure(QCoro::Task<T> task)
{
    // errorOf should hand back the HttpError. Any other exception it throws lands in the catch and
    // is recorded as a non-fatal failure, and nullopt is returned, so the caller's ASSERT_TRUE on
    // the result ends the test.
    try {
        return sorvan::testkit::errorOf<HttpError>(std::move(task));
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    return std::nullopt;
}

// gtest builds a fresh fixture for each TEST_F, so every test starts from the unmodified seed with
// its own ports and tokens.
class StandInClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed has to be on disk before start reads the folder.
        writeSeed(_dir.path());
        _service.start(_dir.path());
        BaseOptions o;
        o.baseUrl = QString::fromStdString(_service.baseUrl());
        // Ten seconds is generous, so ordinary answers never time out. The delay test builds its
        // own client with a far shorter timeout.
        o.receiveTimeout = std::chrono::seconds(10);
        _http = std::make_shared<HttpClient>(o);
        _client = std::make_unique<BrannocClient>(_http);
    }

    // Every seeded account shares one password, which holds a space, '&' and '='. The login
    // therefore succeeds only if the client form-encodes it. value() throws when the answer has no
    // body, which ends the test with an exception instead of a crash.
    Token login(const std::string& user)
    {
        auto r =
            run(_client->getTokenApi().getTokenApiV2TokenPost("password", user, "secret pw&="));
        EXPECT_EQ(r.statusCode, 200);
        Token t = r.data.value();
        // From here on, requests through _client carry this bearer until another login or
        // setOAuthToken replaces it.
        _client->setOAuthToken(t.accessToken());
        return t;
    }

    // _dir is declared before _service, so it is built first and destroyed last and outlives the
    // running service that reads from it.
    TempDir _dir;
    standin::StandInService _service{[] {
        standin::StandInOptions o;
        // Setting STANDIN_PRINT in the environment turns on printRequests, for looking at the
        // traffic of a failing run.
        o.printRequests = std::getenv("STANDIN_PRINT") != nullptr;
        return o;
    }()};
    std::shared_ptr<HttpClient> _http;
    std::unique_ptr<BrannocClient> _client;
};

TEST_F(StandInClientTest, ReadEndpointsAnswerAsTheClientReads)
{
    Token token = login("root");
    // value_or keeps the comparison defined if tokenType is absent; the expected token type is
    // lower-case.
    EXPECT_EQ(token.tokenType().value_or(""), "bearer");

    auto me = run(_client->getUserApi().getMyUserInfoApiV2UserMeGet());
    EXPECT_EQ(me.data->username(), "root");
    EXPECT_EQ(me.data->userType(), UserType::admin);
    EXPECT_EQ(me.data->scopes().size(), 2u);

    auto search = DatasetSearch::create([](DatasetSearch::Builder& b) {
        b.scopeUuids().push_back(kScopeA);
        b.startDate(sorvan::DateTime::utc(2024, 3, 1));
        b.endDate(sorvan::DateTime::utc(2024, 3, 31));
    });
    auto found = run(_client->getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(search, 0, 20));
    // Search answers newest first. In scope A that puts kDs2 at index 0 and the older kDs1 at
    // index 1, and kDs1 holds two files.
    ASSERT_EQ(found.data->size(), 2u);
    const DatasetRead& newest = found.data->at(0);
    EXPECT_EQ(newest.uuid(), kDs2);
    EXPECT_EQ(newest.scope().name(), "A");
    EXPECT_EQ(newest.scope().schema()->uuid(), kSchema);
    EXPECT_EQ(newest.collected(), sorvan::DateTime::utc(2024, 3, 6, 23, 30));
    EXPECT_EQ(found.data->at(1).files().size(), 2u);

    auto selection = DatasetSelection::create(
        [](DatasetSelection::Builder& b) { b.scopeUuids().push_back(kScopeA); });
    auto dates = run(
        _client->getDatasetsApi().datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(selection));
    // The distinct dates come back ascending and without repeats, so index 0 is the earlier of the
    // two collection days.
    ASSERT_EQ(dates.data->size(), 2u);
    EXPECT_EQ(dates.data->at(0), Date(2024, 3, 5));
    auto attrs =
        run(_client->getDatasetsApi().datasetGetAttributesApiV2DatasetsAttributesPost(selection));
    ASSERT_TRUE(attrs.data->contains("sample"));
    // The attributes answer maps each attribute name to the list of values found in the selection.
    EXPECT_EQ(attrs.data->at("sample"), (StringList{"S1", "S2"}));

    auto one = run(_client->getDatasetsApi().readDatasetApiV2DatasetGet(makeDatasetUuid(kDs1)));
    EXPECT_EQ(one.data->name(), "first sweep");
    EXPECT_EQ(one.data->ranking(), 1);
    const FileRead& v1 = one.data->files().at(0);
    // Only the secured version carries a presigned link and its validity. The pending one at index
    // 1 has neither.
    EXPECT_EQ(v1.status(), FileStatus::secured);
    EXPECT_EQ(v1.type(), FileType::hDF5NETCDF);
    EXPECT_TRUE(v1.s3Link().has_value());
    EXPECT_TRUE(v1.s3Validity().has_value());
    EXPECT_EQ(one.data->files().at(1).status(), FileStatus::pending);
    EXPECT_FALSE(one.data->files().at(1).s3Link().has_value());

    auto versions = run(_client->getFilesApi().readFileApiV2FileGet(
        FileSelect::create([](FileSelect::Builder& b) { b.uuid(kFile); })));
    ASSERT_EQ(versions.data->size(), 2u);
    // Versions come back ordered by version id, so the second entry is version 2.
    EXPECT_EQ(versions.data->at(1).versionId(), 2);

    auto scopes = run(_client->getScopeApi().getScopesApiV2ScopesGet(0, 500));
    EXPECT_EQ(scopes.data->size(), 2u);
    auto scope = run(_client->getScopeApi().getScopeApiV2ScopeGet(kScopeA));
    EXPECT_EQ(scope.data->users().size(), 2u);
    auto schemas = run(_client->getSchemaApi().getSchemasApiV2SchemasGet());
    ASSERT_EQ(schemas.data->size(), 1u);
    EXPECT_EQ(schemas.data->at(0).description().value_or("absent"),
              "");  // absent on the wire, the default here
    auto users = run(_client->getUserApi().getUsersApiV2UsersGet());
    EXPECT_EQ(users.data->size(), 3u);
    auto alice = run(_client->getUserApi().getUserApiV2UserGet("alice"));
    EXPECT_EQ(alice.data->userType(), UserType::standardUser);

    // The refresh grant sends no username or password, only the refresh token. The new access
    // token must differ from the old one, which shows the service issues a fresh token rather than
    // handing back the old one.
    auto refreshed = run(_client->getTokenApi().getTokenApiV2TokenPost(
        "refresh_token", std::nullopt, std::nullopt, token.refreshToken()));
    EXPECT_NE(refreshed.data->accessToken(), token.accessToken());
}

TEST_F(StandInClientTest, WriteEndpointsChangeWhatLaterReadsReturn)
{
    login("root");
    // scopes is just another name for the whole client, used for every API call below.
    auto& scopes = *_client;
    const std::string newScope = "0a1b2c3d-0000-4000-8000-0000000000cc";
    const std::string newSchema = "5c4e0000-0000-4000-8000-0000000000cc";

    // Only the create call's status is checked here. The later writes are judged by what the reads
    // after them return.
    EXPECT_EQ(
        run(scopes.getScopeApi().createScopeApiV2ScopePost(ScopeCreate::create(
                [&](ScopeCreate::Builder& b) { b.name("C").uuid(newScope).description("new"); })))
            .statusCode,
        200);
    run(scopes.getScopeApi().updateScopeApiV2ScopePatch(
        ScopeUpdate::create([](ScopeUpdate::Builder& b) { b.description("changed"); }), newScope));
    run(scopes.getSchemaApi().createSchemaApiV2SchemaPost(
        SchemaCreate::create([&](SchemaCreate::Builder& b) {
            b.uuid(newSchema).name("N").schema(JsonValue::parse(R"({"name":"N","attributes":[]})"));
        })));
    run(scopes.getSchemaApi().updateSchemaApiV2SchemaPatch(
        SchemaUpdate::create([](SchemaUpdate::Builder& b) { b.name("N2"); }), newSchema));
    run(scopes.getScopeApi().assignSchemaToScopeApiV2ScopeAssignSchemaPut(newSchema, newScope));
    run(scopes.getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut(newScope, "alice"));
    // sam is added and then removed again, so the final member list must hold alice alone.
    run(scopes.getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut(newScope, "sam"));
    run(scopes.getScopeApi().removeUserFromScopeApiV2ScopeRemoveMembersDelete(newScope, "sam"));

    auto read = run(scopes.getScopeApi().getScopeApiV2ScopeGet(newScope));
    EXPECT_EQ(read.data->description(), "changed");
    EXPECT_EQ(read.data->schema()->name(), "N2");
    ASSERT_EQ(read.data->users().size(), 1u);
    EXPECT_EQ(read.data->users()[0].username(), "alice");
    // Removing the schema leaves the scope's schema() empty on the next read.
    run(scopes.getScopeApi().removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete(newSchema,
                                                                               newScope));
    EXPECT_FALSE(
        run(scopes.getScopeApi().getScopeApiV2ScopeGet(newScope)).data->schema().has_value());

    run(scopes.getUserApi().createUserApiV2UserPost(UserCreate::create([](UserCreate::Builder& b) {
        b.username("neo").firstname("N").lastname("O").email("neo@x.org").password("red pill");
    })));
    // active is sent as the string "true"; the service validates that string and answers 422 for
    // values it does not accept.
    run(scopes.getUserApi().updateUserApiV2UserPatch(
        UserUpdate::create(
            [](UserUpdate::Builder& b) { b.userType(UserType::scopeAdmin).active("true"); }),
        "neo"));
    EXPECT_EQ(run(scopes.getUserApi().getUserApiV2UserGet("neo")).data->userType(),
              UserType::scopeAdmin);

    // kDs1 is seeded with ranking 1, so setting 0 must show up as a change.
    run(scopes.getDatasetsApi().updateDatasetApiV2DatasetPatch(
        DatasetUpdate::create([](DatasetUpdate::Builder& b) { b.ranking(0); }), kDs1));
    EXPECT_EQ(run(scopes.getDatasetsApi().readDatasetApiV2DatasetGet(makeDatasetUuid(kDs1)))
                  .data->ranking(),
              0);

    // The new account changes its own e-mail address and password.
    auto neoToken =
        run(_client->getTokenApi().getTokenApiV2TokenPost("password", "neo", "red pill"));
    // From here on, requests carry neo's token, not root's. The /me update names neo, and the
    // service refuses such an update with 403 when the name is not the caller's.
    _client->setOAuthToken(neoToken.data->accessToken());
    run(_client->getUserApi().updateUserApiV2UserMePatch(
        UserUpdateMe::create(
            [](UserUpdateMe::Builder& b) { b.email("neo@new.org").password("blue pill"); }),
        "neo"));
    EXPECT_EQ(run(_client->getUserApi().getMyUserInfoApiV2UserMeGet()).data->email(),
              "neo@new.org");
    // A successful login with the new password shows that the password change took effect.
    EXPECT_EQ(run(_client->getTokenApi().getTokenApiV2TokenPost("password", "neo", "blue pill"))
                  .statusCode,
              200);
}

TEST_F(StandInClientTest, ExpiredTokenAndBadInputAreRefused)
{
    login("alice");
    // Marks every issued access token as expired at once, without waiting out their lifetime.
    _service.expireAccessTokens();
    auto expired = failure(_client->getUserApi().getMyUserInfoApiV2UserMeGet());
    ASSERT_TRUE(expired && expired->response());
    EXPECT_EQ(expired->response()->statusCode, 401);
    EXPECT_EQ(expired->response()->dataMember("detail").value_or("").toStdString(),
              "Token has expired");

    auto wrong =
        failure(_client->getTokenApi().getTokenApiV2TokenPost("password", "alice", "nope"));
    ASSERT_TRUE(wrong && wrong->response());
    EXPECT_EQ(wrong->response()->statusCode, 401);

    // A fresh login replaces the expired token. Without it, the next calls would fail with 401
    // instead of the statuses under test.
    login("alice");
    auto missing = failure(_client->getDatasetsApi().readDatasetApiV2DatasetGet(
        makeDatasetUuid("d5000000-0000-4000-8000-0000000000ff")));
    ASSERT_TRUE(missing && missing->response());
    EXPECT_EQ(missing->response()->statusCode, 404);
    auto invalid =
        failure(_client->getDatasetsApi().readDatasetApiV2DatasetGet(makeDatasetUuid("x")));
    ASSERT_TRUE(invalid && invalid->response());
    EXPECT_EQ(invalid->response()->statusCode, 422);
    EXPECT_TRUE(invalid->response()->dataMember("detail").has_value());
    // kScopeA already exists, yet a standard user gets 403 rather than the duplicate's 409, so the
    // rights check decides first.
    auto dup = failure(_client->getScopeApi().createScopeApiV2ScopePost(ScopeCreate::create(
        [](ScopeCreate::Builder& b) { b.name("X").uuid(kScopeA).description(""); })));
    ASSERT_TRUE(dup && dup->response());
    EXPECT_EQ(dup->response()->statusCode, 403);  // a standard user may not create scopes
}

TEST_F(StandInClientTest, PresignedDownloadWithoutBearerUntilExpiry)
{
    login("root");
    // Each call asks the service anew, so a link fetched after setLinkLifetime carries the new
    // expiry.
    auto link = [&] {
        auto r = run(_client->getFilesApi().readFileApiV2FileGet(
            FileSelect::create([](FileSelect::Builder& b) { b.uuid(kFile).versionId(1); })));
        return QString::fromStdString(*r.data->at(0).s3Link());
    };
    HttpClient downloads;  // no base address, no interceptors, as the program's own
    QTemporaryDir tmp;
    const QString target = tmp.filePath("sub/data.h5");
    // The sub folder is made beforehand, so the download only has to create the file inside it.
    QDir().mkpath(tmp.filePath("sub"));
    auto ok = run(downloads.download(link(), target));
    EXPECT_EQ(ok.statusCode, 200);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), kPayload);
    f.close();

    Options withBearer;
    // A presigned download that also carries an Authorization header is refused with 400, even
    // though the link itself is valid.
    withBearer.headers.set("Authorization", "Bearer abc");
    auto refused =
        failure(downloads.download(link(), tmp.filePath("sub/again.h5"), {}, withBearer));
    ASSERT_TRUE(refused && refused->response());
    EXPECT_EQ(refused->response()->statusCode, 400);

    // A negative lifetime makes every link issued from now on already expired, so the next link()
    // gives a 403.
    _service.setLinkLifetime(std::chrono::milliseconds(-1));
    auto expired = failure(downloads.download(link(), tmp.filePath("sub/late.h5")));
    ASSERT_TRUE(expired && expired->response());
    EXPECT_EQ(expired->response()->statusCode, 403);
    // Version 1 of kFile was hit three times: the good download, the bearer refusal and the
    // expired one. Refused requests count too.
    EXPECT_EQ(_service.storeHits(kFile, 1), 3);
}

TEST_F(StandInClientTest, SwitchesReachTheClient)
{
    Token token = login("root");
    // failNext affects only the next API request whose path matches /user/me. The retry right
    // after it is served normally with 200.
    _service.failNext(503, Listener::Api, "/user/me");
    auto failed = failure(_client->getUserApi().getMyUserInfoApiV2UserMeGet());
    ASSERT_TRUE(failed && failed->response());
    EXPECT_EQ(failed->response()->statusCode, 503);
    EXPECT_EQ(run(_client->getUserApi().getMyUserInfoApiV2UserMeGet()).statusCode, 200);

    // The 2 s delay against this client's 300 ms receive timeout makes it give up long before the
    // answer arrives, so the error kind is ReceiveTimeout.
    _service.delayNext(std::chrono::milliseconds(2000), Listener::Api, "/schemas");
    BaseOptions o;
    o.baseUrl = QString::fromStdString(_service.baseUrl());
    o.receiveTimeout = std::chrono::milliseconds(300);
    auto impatientHttp = std::make_shared<HttpClient>(o);
    BrannocClient impatient(impatientHttp);
    // The impatient client has no login of its own and reuses root's access token.
    impatient.setOAuthToken(token.accessToken());
    auto late = failure(impatient.getSchemaApi().getSchemasApiV2SchemasGet());
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind(), HttpErrorKind::ReceiveTimeout);

    auto r = run(_client->getFilesApi().readFileApiV2FileGet(
        FileSelect::create([](FileSelect::Builder& b) { b.uuid(kFile).versionId(1); })));
    HttpClient downloads;
    QTemporaryDir tmp;
    // The next store transfer is cut off partway through the body.
    _service.abortNextTransfer();
    auto cut = failure(downloads.download(QString::fromStdString(*r.data->at(0).s3Link()),
                                          tmp.filePath("cut.h5")));
    EXPECT_TRUE(cut.has_value());
    EXPECT_FALSE(QFile::exists(tmp.filePath("cut.h5")));  // the client drops a partial file

    // The file endpoint is a GET with a JSON body. The log must keep that body, which is found by
    // looking for kFile in it.
    bool sawFileBody = false;
    for (const standin::LoggedRequest& e : _service.requestLog())
        if (e.path == "/api/v2/file/" && e.method == "GET")
            sawFileBody = sawFileBody || e.body.find(kFile) != std::string::npos;
    EXPECT_TRUE(sawFileBody);
}

}  // namespace

// The QCoreApplication is created before any test runs and lives until RUN_ALL_TESTS returns, so
// the Qt objects the tests create have an application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
