/*
 * Dataset handlers: reading and editing one dataset, a paged search, and the distinct collection
 * days and attribute values under a filter. A single dataset is resolved through queriedDataset.
 * Lists are limited to the scope uuids from visibleScopes, which ServiceState::select takes
 * together with a DatasetFilter read from the body. The distinct answers are gathered in std::set,
 * so they come out sorted and without duplicates.
 */
#include <cstdio>
#include <set>

#include "tools/stand_in_service/endpoints.h"

namespace standin {

namespace {

// The dataset the query's "dataset_uuid" names, when the caller may see it.
Dataset& queriedDataset(ServiceContext& ctx, const ApiCall& c)
{
    // A missing dataset answers 404 before any rights check; an existing dataset the caller may
    // not see answers 403.
    std::string uuid = c.queryUuid("dataset_uuid");
    Dataset* d = ctx.state.findDataset(uuid);
    if (!d)
        throw ApiError(404, "Dataset not found");
    if (!canSee(ctx.state, c.user(), *d))
        throw forbidden();
    return *d;
}

// Uuids of the scopes the user may search: every scope for an admin, otherwise only scopes listing
// the username as a member.
std::vector<std::string> visibleScopes(const ServiceState& state, const User& u)
{
    std::vector<std::string> out;
    for (const auto& [uuid, s] : state.scopes)
        if (isAdmin(u) || isMember(s, u.username))
            out.push_back(uuid);
    return out;
}

// The search reads every member; the distinct reads only scopes and attributes.
DatasetFilter readFilter(const BodyReader& b, bool withSearch)
{
    DatasetFilter f;
    // Scope uuids are lowered before they reach the filter, the same form checkedUuid returns, so
    // upper-case input selects the same scopes.
    if (auto v = b.textList("scope_uuids")) {
        for (std::string& s : *v)
            s = lower(s);
        f.scopeUuids = *v;
    }
    if (auto v = b.textListMap("attributes"))
        f.attributes = *v;
    if (withSearch) {
        if (auto v = b.text("search_query"))
            f.searchQuery = *v;
        f.ranking = b.integer("ranking");
        f.startDate = b.dateTime("start_date");
        f.endDate = b.dateTime("end_date");
    }
    return f;
}

// Copies the set into a JSON array, keeping the set's ascending order.
Json textList(const std::set<std::string>& texts)
{
    Json out = Json::array();
    for (const std::string& t : texts)
        out.push_back(t);
    return out;
}

}  // namespace

Json readDataset(ServiceContext& ctx, ApiCall& c)
{
    return ctx.datasetJson(queriedDataset(ctx, c));
}

Json updateDataset(ServiceContext& ctx, ApiCall& c)
{
    // Validate the whole body before anything changes.
    const BodyReader& b = c.body();
    auto altUid = b.text("alt_uid"), name = b.text("name"), description = b.text("description");
    auto keywords = b.textList("keywords");
    auto ranking = b.integer("ranking");
    auto attributes = b.textMap("attributes");
    // The lookup comes after every body read, so a bad body is reported even when the dataset is
    // unknown or hidden.
    Dataset& d = queriedDataset(ctx, c);
    setIfGiven(d.altUid, altUid);
    setIfGiven(d.name, name);
    setIfGiven(d.description, description);
    setIfGiven(d.keywords, keywords);
    setIfGiven(d.ranking, ranking);
    setIfGiven(d.attributes, attributes);
    // modified is stamped even when the body changed nothing.
    d.modified = DateTime::nowUtc();
    return ctx.datasetJson(d);
}

Json searchDatasets(ServiceContext& ctx, ApiCall& c)
{
    DatasetFilter f = readFilter(c.body(), true);
    // c.page receives every match and the converter, so each dataset on the page gets its read
    // form with fresh links.
    auto found = ctx.state.select(f, visibleScopes(ctx.state, c.user()));
    return c.page(found, [&ctx](const Dataset* d) { return ctx.datasetJson(*d); });
}

Json distinctDates(ServiceContext& ctx, ApiCall& c)
{
    DatasetFilter f = readFilter(c.body(), false);
    std::set<std::string> days;
    for (const Dataset* d : ctx.state.select(f, visibleScopes(ctx.state, c.user()))) {
        // The day is taken in UTC. Zero padding makes the text order of the set the same as date
        // order, and ten characters plus the terminator fit the 16-byte buffer.
        auto t = d->collected.toUtc().fields();
        char text[16];
        std::snprintf(text, sizeof(text), "%04d-%02d-%02d", t.year, t.month, t.day);
        days.insert(text);
    }
    return textList(days);
}

Json distinctAttributes(ServiceContext& ctx, ApiCall& c)
{
    DatasetFilter f = readFilter(c.body(), false);
    auto visible = visibleScopes(ctx.state, c.user());
    // Faceted: the values of one attribute ignore that attribute's own
    // condition, so a filter never hides its own alternatives.
    std::set<std::string> names;
    // Candidate names are every attribute key of any matching dataset, plus every name the filter
    // conditions on. A filtered name is therefore still tried even when its own condition matches
    // nothing.
    for (const Dataset* d : ctx.state.select(f, visible))
        if (d->attributes)
            for (const auto& [k, v] : *d->attributes)
                names.insert(k);
    for (const auto& [k, v] : f.attributes)
        names.insert(k);
    Json out = Json::object();
    for (const std::string& name : names) {
        std::set<std::string> values;
        // Passing &name lets select drop this attribute's own condition. With the filter
        // sample=SQ-01, for example, the sample list shows every sample among the datasets that
        // match the other conditions.
        for (const Dataset* d : ctx.state.select(f, visible, &name))
            if (d->attributes) {
                auto it = d->attributes->find(name);
                if (it != d->attributes->end())
                    values.insert(it->second);
            }
        // A name with no value in the relaxed selection is left out of the answer.
        if (!values.empty())
            out[name] = textList(values);
    }
    return out;
}

}  // namespace standin
