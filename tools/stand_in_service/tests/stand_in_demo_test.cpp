// The demo folder and the executable: what the README's run command relies on.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "tools/stand_in_service/demo_data.h"
#include "tools/stand_in_service/stand_in_service.h"
#include "tools/stand_in_service/tests/test_seed.h"

extern char** environ;

namespace {

using namespace standin::testing;
using Json = nlohmann::json;

// Returns an empty string when there is no answer or the status is not 200. User and password go
// into the form body as given, so callers must pass them already form-encoded. The conversion to
// std::string throws if access_token is not a string.
std::string tokenFor(httplib::Client& c, const std::string& user, const std::string& password)
{
    auto res =
        c.Post("/api/v2/token", "grant_type=password&username=" + user + "&password=" + password,
               "application/x-www-form-urlencoded");
    if (!res || res->status != 200)
        return {};
    return Json::parse(res->body)["access_token"];
}

TEST(StandInDemo, DemoFolderHoldsWhatTheProgramShows)
{
    TempDir dir;
    // A folder without demo data must not be reported as holding it; the write is then checked
    // against the same call.
    ASSERT_FALSE(standin::demoDataPresent(dir.path()));
    standin::writeDemoData(dir.path());
    ASSERT_TRUE(standin::demoDataPresent(dir.path()));

    standin::StandInService service;
    service.start(dir.path());
    httplib::Client c("127.0.0.1", service.port());
    for (const standin::DemoLogin& login : standin::demoLogins())
        EXPECT_FALSE(tokenFor(c, login.username, "sorvan-demo").empty()) << login.username;
    EXPECT_EQ(standin::demoLogins().size(), 4u);
    httplib::Headers auth = {
        {"Authorization", "Bearer " + tokenFor(c, "demo_admin", "sorvan-demo")}};

    Json scopes = Json::parse(c.Get("/api/v2/scopes/?offset=0&limit=500", auth)->body);
    ASSERT_EQ(scopes.size(), 2u);
    Json all = Json::parse(
        c.Post("/api/v2/datasets/search/?offset=0&limit=500", auth, "{}", "application/json")
            ->body);
    EXPECT_EQ(all.size(), 30u);
    int favourites = 0, multiVersion = 0, notSecured = 0;
    for (const Json& d : all) {
        // The comparison yields a bool, which adds 1 for each favourite.
        favourites += d["ranking"] == 1;
        // Counts how often each file uuid is listed in a dataset. Every further entry under the
        // same uuid is another version, so a count above 1 marks a file with several versions.
        std::map<std::string, int> versions;
        for (const Json& f : d["files"]) {
            ++versions[f["uuid"]];
            notSecured += f["status"] != "secured";
        }
        for (const auto& [uuid, n] : versions)
            multiVersion += n > 1;
        ASSERT_TRUE(d.contains("attributes"));
        EXPECT_EQ(d["attributes"].size(), 4u);
    }
    EXPECT_EQ(favourites, 1);
    EXPECT_GE(multiVersion, 5);
    EXPECT_GE(notSecured, 3);

    // Recent days: the newest today, the oldest within ten days.
    Json dates = Json::parse(
        c.Post("/api/v2/datasets/distinct_dates/", auth, "{}", "application/json")->body);
    // At least eight distinct collection days are expected.
    EXPECT_GE(dates.size(), 8u);

    // Both files of a dataset download through their links: JSON and HDF5.
    const Json& first = all[0];
    // all[0] is the newest dataset, because search answers newest first.
    std::string jsonText, h5Bytes;
    httplib::Client store("127.0.0.1", service.storePort());
    for (const Json& f : first["files"]) {
        if (f["status"] != "secured")
            continue;
        std::string link = f["S3_link"];
        // The link is absolute. Cutting the store's base address off leaves the path and query
        // that the store client requests.
        auto res = store.Get(link.substr(service.storeUrl().size()));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        // Each downloaded body must be exactly as long as the size the dataset declares for that
        // file.
        EXPECT_EQ(static_cast<int64_t>(res->body.size()), f["size"].get<int64_t>());
        (f["type"] == "JSON" ? jsonText : h5Bytes) = res->body;
    }
    Json meta = Json::parse(jsonText);
    EXPECT_TRUE(meta["instrument"]["settings"].is_object());
    EXPECT_GT(meta["notes"].get<std::string>().size(), 300u);
    EXPECT_NE(jsonText.find("https://"), std::string::npos);
    // substr(0, 8) on a shorter body returns what there is, so the check fails instead of
    // throwing.
    EXPECT_EQ(h5Bytes.substr(0, 8), std::string("\x89HDF\r\n\x1a\n", 8));

    // Passwords are kept hashed only.
    std::ifstream seed(dir.path() / "seed.json");
    // Reads the whole seed file into one string.
    std::string seedText((std::istreambuf_iterator<char>(seed)), std::istreambuf_iterator<char>());
    // The plain demo password must not appear anywhere in the written seed.
    EXPECT_EQ(seedText.find("sorvan-demo"), std::string::npos);
}

// Runs the executable, reads its two address lines, and ends it with SIGTERM.
class Executable
{
public:
    // captureErrors: its standard error is kept for errors(), else it goes to the test's.
    explicit Executable(std::vector<std::string> args, bool captureErrors = false)
    {
        // fds carries the child's standard output back. The read end is closed in the child and
        // the write end in the parent after the spawn, so the parent reads end-of-file once the
        // child has exited.
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // -1 marks the error pipe as unused when errors are not captured.
        int errs[2] = {-1, -1};
        if (captureErrors && pipe(errs) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (captureErrors) {
            posix_spawn_file_actions_adddup2(&actions, errs[1], STDERR_FILENO);
            posix_spawn_file_actions_addclose(&actions, errs[0]);
        }
        // The executable's own path becomes argv[0], ahead of the caller's arguments.
        args.insert(args.begin(), STAND_IN_SERVICE_EXE);
        std::vector<char*> argv;
        // The pointers point into args, which stays alive until the constructor returns, that is,
        // past posix_spawn.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, STAND_IN_SERVICE_EXE, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        _out = fdopen(fds[0], "r");
        if (captureErrors) {
            close(errs[1]);
            _err = fdopen(errs[0], "r");
        }
    }
    // Any child still running (_pid > 0) is killed with SIGKILL and reaped, so a failed test
    // leaves no process behind. terminate and exitWithin set _pid to -1, after which this does
    // nothing.
    ~Executable()
    {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_out)
            fclose(_out);
        if (_err)
            fclose(_err);
    }

    // The next line of its standard output, without the line break.
    std::string line()
    {
        // A line of 1023 characters or more would come back split across several calls.
        char buf[1024];
        // Returns an empty string at end-of-file, which is how a test sees that the program
        // printed nothing more.
        if (!fgets(buf, sizeof(buf), _out))
            return {};
        std::string s(buf);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }

    // Its exit status once it ends on its own within `bound`; nullopt when it still runs then.
    std::optional<int> exitWithin(std::chrono::milliseconds bound)
    {
        // Polls with WNOHANG every 10 ms until the child has been reaped or the bound has passed.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                // -1 stands for a child that ended by a signal rather than by exiting.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // All it wrote on its standard error (once it ended).
    std::string errors()
    {
        std::string all;
        char buf[1024];
        // Reads until end-of-file, which comes only once the child has closed its standard error,
        // so calling this while the child still runs blocks.
        while (_err && fgets(buf, sizeof(buf), _err))
            all += buf;
        return all;
    }

    // Sends SIGTERM and waits. An exit status of 0 shows the program shut down cleanly on that
    // signal.
    int terminate()
    {
        kill(_pid, SIGTERM);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t _pid = -1;
    FILE* _out = nullptr;
    FILE* _err = nullptr;
};

// A second executable asked for the port of one running refuses it in words naming the port and
// exits non-zero, and the first serves on.
TEST(StandInExecutable, RefusesAPortInUse)
{
    // The seed used by both executables is written once.
    TempDir dir;
    writeSeed(dir.path());
    Executable first({"--seed", dir.path().string()});
    std::smatch m;
    const std::string api = first.line();
    ASSERT_TRUE(
        std::regex_match(api, m, std::regex("^listening on http://127\\.0\\.0\\.1:([0-9]+)$")))
        << api;
    const std::string port = m[1];
    // The second executable is started on the first one's port with its standard error captured,
    // so its refusal text can be compared.
    Executable second({"--seed", dir.path().string(), "--port", port}, true);
    // Bounding the wait at 30 s makes a second executable that keeps running fail the test instead
    // of hanging it.
    const std::optional<int> status = second.exitWithin(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the second service still runs 30 s after it was started on port "
                        << port;
    EXPECT_NE(*status, 0);
    EXPECT_EQ(second.errors(), "stand_in_service: cannot listen for the service on 127.0.0.1:" +
                                   port + ": port " + port + " is in use\n");
    EXPECT_EQ(second.line(), "");  // no address of its own
    httplib::Client c("127.0.0.1", std::stoi(port));
    auto answer = c.Get("/api/v2/user/me/");
    ASSERT_TRUE(answer);
    // A 401 without a token shows the first executable is still serving on its port.
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(first.terminate(), 0);
}

TEST(StandInExecutable, PrintsItsAddressesAndServesTheControlEndpoint)
{
    TempDir dir;
    writeSeed(dir.path());
    // --control turns on the /_control endpoints used below.
    Executable exe({"--seed", dir.path().string(), "--control", "--token-lifetime", "60"});
    std::smatch m;
    // Each declarator is initialised in turn, so api takes the first line and storeLine the
    // second.
    std::string api = exe.line(), storeLine = exe.line();
    std::regex apiLine("^listening on http://127\\.0\\.0\\.1:([0-9]+)$");
    std::regex storeRe("^object store listening on http://127\\.0\\.0\\.1:([0-9]+)$");
    ASSERT_TRUE(std::regex_match(api, m, apiLine)) << api;
    int port = std::stoi(m[1]);
    ASSERT_TRUE(std::regex_match(storeLine, m, storeRe)) << storeLine;
    const std::string storePort = m[1];

    httplib::Client c("127.0.0.1", port);
    // The shared seed password, form-encoded so its space, '&' and '=' stay part of the value.
    std::string token = tokenFor(c, "root", "secret+pw%26%3D");
    ASSERT_FALSE(token.empty());
    httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    // fail_next takes its status and path as query parameters. The next /user/me request gets 418,
    // and the one after it is served normally.
    ASSERT_EQ(c.Post("/_control/fail_next?status=418&path=/user/me", "", "text/plain")->status,
              200);
    EXPECT_EQ(c.Get("/api/v2/user/me/", auth)->status, 418);
    EXPECT_EQ(c.Get("/api/v2/user/me/", auth)->status, 200);
    ASSERT_EQ(c.Post("/_control/expire_tokens", "", "text/plain")->status, 200);
    EXPECT_EQ(c.Get("/api/v2/user/me/", auth)->status, 401);
    Json log = Json::parse(c.Get("/_control/requests")->body);
    // Four logged requests: the login, the 418, the 200 and the 401. Index 1 is therefore the
    // faulted one and index 3 the expired one.
    ASSERT_EQ(log.size(), 4u);  // control requests are not logged
    EXPECT_EQ(log[1]["status"], 418);
    EXPECT_EQ(log[3]["auth_state"], "expired");

    // A transfer switch: the redirect's location comes back decoded, as given.
    const std::string redirect =
        "/_control/redirect_next_transfer?location=http%3A%2F%2F127.0.0.1%3A9%2Fx%3Fa%3D1%26b";
    // The location is percent-encoded once in the control query, and the store must send it back
    // decoded.
    ASSERT_EQ(c.Post(redirect, "", "text/plain")->status, 200);
    httplib::Request fileRequest;
    fileRequest.method = "GET";
    fileRequest.path = "/api/v2/file/";
    // A new token is needed because expire_tokens invalidated the earlier one.
    fileRequest.headers = {{"Authorization", "Bearer " + tokenFor(c, "root", "secret+pw%26%3D")}};
    fileRequest.body = Json{{"uuid", kFile}, {"version_id", 1}}.dump();
    fileRequest.set_header("Content-Type", "application/json");
    std::string link = Json::parse(c.send(fileRequest)->body)[0]["S3_link"];
    // m[1] captures the link's path and query, which the store client then requests.
    ASSERT_TRUE(std::regex_match(link, m, std::regex("^http://127\\.0\\.0\\.1:[0-9]+(/.*)$")))
        << link;
    httplib::Client store("127.0.0.1", std::stoi(storePort));
    auto moved = store.Get(m[1].str());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->get_header_value("Location"), "http://127.0.0.1:9/x?a=1&b");
    // An unknown control path answers 404.
    EXPECT_EQ(c.Post("/_control/nothing", "", "text/plain")->status, 404);
    EXPECT_EQ(exe.terminate(), 0);
}

TEST(StandInExecutable, ControlEndpointIsOffByDefault)
{
    TempDir dir;
    writeSeed(dir.path());
    Executable exe({"--seed", dir.path().string()});
    std::smatch m;
    std::string api = exe.line();
    ASSERT_TRUE(
        std::regex_match(api, m, std::regex("^listening on http://127\\.0\\.0\\.1:([0-9]+)$")));
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    // Without --control, the control path is unknown to the service and answers 404.
    EXPECT_EQ(c.Post("/_control/expire_tokens", "", "text/plain")->status, 404);
    EXPECT_EQ(exe.terminate(), 0);
}

}  // namespace
