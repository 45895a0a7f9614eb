// stand_in_service: the stand-in of the dataset service with its object store.
//
//   stand_in_service --seed <dir> | --demo <dir> [options]
//
// Prints "listening on http://127.0.0.1:<port>" and
// "object store listening on http://127.0.0.1:<port>", then serves until
// SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tools/stand_in_service/demo_data.h"
#include "tools/stand_in_service/stand_in_service.h"

namespace {

// Serves both --help and every argument error; exit code 2 sets these apart from runtime failures
// (1).
int usage()
{
    std::cerr
        << "usage: stand_in_service (--seed <dir> | --demo <dir>) [options]\n"
           "  --seed <dir>              serve the seed folder <dir> (holding seed.json)\n"
           "  --demo <dir>              serve the demo data in <dir>, writing it first when "
           "missing\n"
           "  --demo-password <pw>      password of the demo accounts when they are written\n"
           "                            (default: sorvan-demo; also $SORVAN_DEMO_PASSWORD)\n"
           "  --port <n>                service port (default: a free one)\n"
           "  --store-port <n>          object store port (default: a free one)\n"
           "  --token-lifetime <s>      access token lifetime in seconds (default 1800)\n"
           "  --refresh-lifetime <s>    refresh token lifetime in seconds (default 604800)\n"
           "  --link-lifetime <s>       presigned link lifetime in seconds (default 3600)\n"
           "  --delay <ms>              delay every answer\n"
           "  --fail-next <status>[:<path part>]  answer the next matching request with <status>\n"
           "  --abort-next-transfer     the next download sends half its bytes, then closes\n"
           "  --control                 enable the /_control/ endpoints (switches, request log)\n"
           "  --print-requests          one line per request on stderr\n"
           "  --no-www-authenticate     leave \"WWW-Authenticate: Bearer\" out of 401 answers\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    standin::StandInOptions options;
    std::string seedDir, demoDir;
    const char* envPassword = std::getenv("SORVAN_DEMO_PASSWORD");
    // An empty SORVAN_DEMO_PASSWORD counts as unset.
    std::string demoPassword = envPassword && *envPassword ? envPassword : "sorvan-demo";
    std::vector<std::pair<int, std::string>> failNext;
    int delayMs = 0, aborts = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            // Takes the following argument as the value. At the end of the list it throws, which
            // the catch below reports before printing usage.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            if (a == "--seed")
                seedDir = next();
            else if (a == "--demo")
                demoDir = next();
            else if (a == "--demo-password")
                demoPassword = next();
            else if (a == "--port")
                options.port = std::stoi(next());
            else if (a == "--store-port")
                options.storePort = std::stoi(next());
            else if (a == "--token-lifetime")
                options.accessTokenLifetime = std::chrono::seconds(std::stoll(next()));
            else if (a == "--refresh-lifetime")
                options.refreshTokenLifetime = std::chrono::seconds(std::stoll(next()));
            else if (a == "--link-lifetime")
                options.linkLifetime = std::chrono::seconds(std::stoll(next()));
            else if (a == "--delay")
                delayMs = std::stoi(next());
            else if (a == "--fail-next") {
                std::string v = next();
                size_t colon = v.find(':');
                // "503:/datasets" gives (503, "/datasets"), and "503" gives (503, ""), which
                // matches every request.
                failNext.emplace_back(std::stoi(v.substr(0, colon)),
                                      colon == std::string::npos ? "" : v.substr(colon + 1));
            } else if (a == "--abort-next-transfer")
                ++aborts;
            else if (a == "--control")
                options.controlEndpoint = true;
            else if (a == "--print-requests")
                options.printRequests = true;
            else if (a == "--no-www-authenticate")
                options.authenticateHeader = false;
            else if (a == "--help" || a == "-h")
                return usage();
            else
                throw std::invalid_argument("unknown option " + a);
        }
    } catch (const std::exception& e) {
        std::cerr << "stand_in_service: " << e.what() << "\n";
        return usage();
    }
    // Exactly one of --seed and --demo is required; both or neither prints usage.
    if (seedDir.empty() == demoDir.empty())
        return usage();

    // Block the stop signals before any thread starts, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        if (!demoDir.empty()) {
            // Demo data is written only when absent, so --demo-password has no effect on data
            // already present.
            if (!standin::demoDataPresent(demoDir)) {
                std::cout << "writing demo data to " << demoDir << std::endl;
                standin::DemoDataOptions demo;
                demo.password = demoPassword;
                standin::writeDemoData(demoDir, demo);
            }
            seedDir = demoDir;
        }
        // Built inside the try so that a failing start exits with 1.
        standin::StandInService service(options);
        service.start(seedDir);
        // A zero or negative --delay sets nothing.
        if (delayMs > 0)
            service.setDelay(std::chrono::milliseconds(delayMs));
        for (const auto& [status, path] : failNext)
            service.failNext(status, standin::Listener::Api, path);
        if (aborts)
            service.abortNextTransfer(aborts);
        std::cout << "listening on " << service.baseUrl() << "\n"
                  << "object store listening on " << service.storeUrl() << "\n";
        if (!demoDir.empty()) {
            const auto& logins = standin::demoLogins();
            std::cout << "demo login: user \"" << logins.front().username
                      << "\", password as given when the demo data was written (default "
                         "\"sorvan-demo\")\n"
                      << "other demo accounts:";
            for (size_t i = 1; i < logins.size(); ++i)
                std::cout << " " << logins[i].username << " (" << logins[i].userType << ")";
            std::cout << "\n";
        }
        // Flushed so that a parent reading stdout sees the URLs before the process blocks in
        // sigwait.
        std::cout << std::flush;
        int sig = 0;
        // Blocks until SIGINT or SIGTERM arrives; which one does not matter.
        sigwait(&stopSignals, &sig);
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "stand_in_service: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
