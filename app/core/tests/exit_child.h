#pragma once

// The program in a child process of a test of its end: the app seed's dataset synchronised from
// the stand-in service, ready for downloads whose fate the end decides.
#include "app/core/api_client/api_client.h"
#include "app/core/models/dataset_db.h"
#include "app/core/tests/app_seed.h"
#include "testing/app_test_env.h"

#include <QString>

#include <unistd.h>

#include <filesystem>

namespace sorvan::app::testing {

struct ExitChild
{
    // Left to the end of the process with the service it runs: the end may still reach it.
    testkit::AppTestEnv* env = nullptr;
    DatasetDB dataset;
};

// In the child, once its QCoreApplication is made: the seed written and the service started in
// folders below `root`, its user logged in and the seed's dataset synchronised into the local
// database. A failed login ends the child with exit code 2.
inline ExitChild syncSeedInChild(const std::filesystem::path& root)
{
    auto* env = new testkit::AppTestEnv;
    env->initAt(QString::fromStdString(root.string()), writeAppSeed);
    env->startService();
    ApiClient& api = ApiClient::instance();
    if (!testkit::runBlocking(
            api.login(QStringLiteral("ann"), QString::fromLatin1(kSeedPassword), false))) {
        _exit(2);
    }
    const auto remote = testkit::runBlocking(api.getDataset(kSeedDataset));
    return {env, testkit::runBlocking(DatasetDB::updateLocalRemoteAndSync(
                     DatasetDB::fromRemoteDataset(*remote), api))};
}

}  // namespace sorvan::app::testing
