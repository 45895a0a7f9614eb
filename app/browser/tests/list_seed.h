#pragma once

// The datasets of the dataset list's tests: one scope per concern, the same records on the
// stand-in service and, where a test needs it, in the local database.
#include "app/core/browser_combo/opened_datasets_link.h"
#include "app/core/models/dataset_db.h"
#include "testing/dataset_seed.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvan::app::testing {

using testkit::SeedDataset;
using testkit::SeedScope;
using testkit::seedUuid;

enum ScopeId { kPages = 1, kOther, kPolls, kDays, kFavourites, kDownloads };

inline std::string scopeUuid(ScopeId s)
{
    return seedUuid(0x5c0e0000 + s, 0);
}

inline const std::vector<SeedScope>& seedScopes()
{
    static const std::vector<SeedScope> scopes{
        {scopeUuid(kPages), "Sweeps"},      {scopeUuid(kOther), "Bench"},
        {scopeUuid(kPolls), "Polls"},       {scopeUuid(kDays), "Days"},
        {scopeUuid(kFavourites), "Hearts"}, {scopeUuid(kDownloads), "Files"}};
    return scopes;
}

// Scope "Sweeps": 50 datasets on the service, an hour apart from 2024-03-05 22:00 UTC back,
// three of them (19, 20, 21) at the same time across the first page's end; 30 in the local
// database, 10 of them the service's 5..14, 20 only here, between the service's ones.
constexpr int kPagesRemote = 50;
constexpr int kPagesLocalOnly = 20;
inline std::string pagesRemoteUuid(int i)
{
    return seedUuid(0xd1000000, i);
}
inline std::string pagesLocalUuid(int i)
{
    return seedUuid(0xd2000000, i);
}

inline SeedDataset pagesRemote(int i)
{
    const int hoursBack = (i >= 19 && i <= 21) ? 19 : i;
    SeedDataset d(pagesRemoteUuid(i), "sweep " + std::to_string(i), scopeUuid(kPages),
                  DateTime::utc(2024, 3, 5, 22).addMicroseconds(-hoursBack * 3600'000'000LL));
    d.attributes = {{"sample", "S" + std::to_string(i % 3)},
                    {"probe", "P" + std::to_string(i % 2)}};
    return d;
}

inline SeedDataset pagesLocal(int j)
{
    return SeedDataset(pagesLocalUuid(j), "local sweep " + std::to_string(j), scopeUuid(kPages),
                       DateTime::utc(2024, 3, 5, 22)
                           .addMicroseconds(-(2 * j + 1) * 3600'000'000LL - 1800'000'000LL));
}

inline SeedDataset simple(ScopeId scope, int family, int n, const DateTime& collected,
                          const std::string& name)
{
    return SeedDataset(seedUuid(family, n), name, scopeUuid(scope), collected);
}

// Scope "Bench": five datasets. "Polls": three on the service, the last also here, and one only
// here. "Days": datasets around 10 April 2024 (Berlin time), one only here.
inline SeedDataset other(int i)
{
    return simple(kOther, 0xd3000000, i, DateTime::utc(2024, 2, 1, 10 + i),
                  "bench " + std::to_string(i));
}
inline SeedDataset polls(int i)
{
    return simple(kPolls, 0xd4000000, i, DateTime::utc(2024, 2, 2, 10 + i),
                  "poll " + std::to_string(i));
}
inline SeedDataset days(int i)
{
    // 23:00 on the 9th (Berlin), 10:00 and 14:00 on the 10th, 00:30 on the 11th; a local one at
    // 12:00 on the 10th.
    static const DateTime at[] = {DateTime::utc(2024, 4, 9, 21), DateTime::utc(2024, 4, 10, 8),
                                  DateTime::utc(2024, 4, 10, 12),
                                  DateTime::utc(2024, 4, 10, 22, 30),
                                  DateTime::utc(2024, 4, 10, 10)};
    return simple(kDays, 0xd5000000, i, at[i], "day " + std::to_string(i));
}

// Scope "Hearts": one dataset on both sides, one only here, one only on the service.
inline SeedDataset hearts(int i)
{
    return simple(kFavourites, 0xd6000000, i, DateTime::utc(2024, 2, 3, 10 + i),
                  "heart " + std::to_string(i));
}

// Scope "Files": datasets only on the service, each with a secured data file.
inline SeedDataset files(int i)
{
    SeedDataset d = simple(kDownloads, 0xd7000000, i, DateTime::utc(2024, 2, 4, 10 + i),
                           "files " + std::to_string(i));
    d.dataBytes = i == 0 ? 3'000'000 : 20'000;
    d.altUid = "F-" + std::to_string(i);
    return d;
}

inline std::vector<SeedDataset> remoteDatasets()
{
    std::vector<SeedDataset> all;
    for (int i = 0; i < kPagesRemote; ++i) {
        all.push_back(pagesRemote(i));
    }
    for (int i = 0; i < 5; ++i) {
        all.push_back(other(i));
    }
    for (int i = 0; i < 3; ++i) {
        all.push_back(polls(i));
    }
    for (int i = 0; i < 4; ++i) {
        all.push_back(days(i));
    }
    all.push_back(hearts(0));
    all.push_back(hearts(2));
    for (int i = 0; i < 4; ++i) {
        all.push_back(files(i));
    }
    return all;
}

inline std::vector<SeedDataset> localDatasets()
{
    std::vector<SeedDataset> all;
    for (int i = 5; i < 15; ++i) {
        all.push_back(pagesRemote(i));
    }
    for (int j = 0; j < kPagesLocalOnly; ++j) {
        all.push_back(pagesLocal(j));
    }
    all.push_back(polls(2));
    all.push_back(polls(3));
    all.push_back(days(4));
    all.push_back(hearts(0));
    all.push_back(hearts(1));
    return all;
}

inline brannoc::ScopeRead scopeRead(ScopeId id)
{
    for (const SeedScope& s : seedScopes()) {
        if (s.uuid == scopeUuid(id)) {
            return testkit::seedScopeRead(s);
        }
    }
    throw std::logic_error("no such scope");
}

// The page's tabs as far as the list sees them.
class Tabs : public OpenedDatasetsLink
{
public:
    std::vector<std::string> opened;
    std::string current;
    std::vector<std::string> shown;                              // showOpened calls
    std::vector<std::pair<std::string, std::string>> openCalls;  // uuid, data file

    bool isOpened(const std::string& uuid) const override
    {
        return uuid == current || std::find(opened.begin(), opened.end(), uuid) != opened.end();
    }
    bool isCurrent(const std::string& uuid) const override { return uuid == current; }
    bool showOpened(const std::string& uuid) override
    {
        shown.push_back(uuid);
        const bool open = isOpened(uuid);
        if (open) {
            current = uuid;
        }
        return open;
    }
    void openDataset(const DatasetDB& dataset, const std::string& dataFile) override
    {
        openCalls.emplace_back(dataset.uuid(), dataFile);
        opened.push_back(dataset.uuid());
        current = dataset.uuid();
    }
};

inline void writeListSeed(const QString& dir)
{
    testkit::writeDatasetSeed(dir, seedScopes(), remoteDatasets());
}

}  // namespace sorvan::app::testing
