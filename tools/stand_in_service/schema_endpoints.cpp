/*
 * Handlers that list, create and update schemas in the in-memory state. Each answers with the
 * schema as JSON together with its scopes and reports problems by throwing ApiError.
 */
#include <algorithm>

#include "tools/stand_in_service/endpoints.h"

namespace standin {

Json listSchemas(ServiceContext& ctx, ApiCall& c)
{
    std::vector<const Schema*> all;
    for (const auto& [uuid, s] : ctx.state.schemas)
        all.push_back(&s);
    // state.schemas is walked in uuid order, so the stable sort leaves schemas that share a name
    // ordered by uuid.
    std::stable_sort(all.begin(), all.end(),
                     [](const Schema* a, const Schema* b) { return a->name < b->name; });
    return c.page(all, [&ctx](const Schema* s) { return schemaReadWithScopesJson(ctx.state, *s); });
}

Json createSchema(ServiceContext& ctx, ApiCall& c)
{
    const BodyReader& b = c.body();
    Schema s;
    s.uuid = checkedUuid(b, "uuid");
    s.name = *b.text("name", true);
    s.description = b.text("description");
    s.schema = *b.any("schema", true);
    checkNotEmpty(s.name, "name");
    // A duplicate uuid is refused with 409 only after every body field has been read and checked.
    if (ctx.state.schemas.count(s.uuid))
        throw ApiError(409, "Schema already exists");
    return schemaReadWithScopesJson(ctx.state, addRecord(ctx.state.schemas, s.uuid, s));
}

Json updateSchema(ServiceContext& ctx, ApiCall& c)
{
    // The query and body are read before the lookup, so any error they raise comes ahead of a 404
    // for an unknown schema.
    std::string uuid = c.queryUuid("schema_uuid");
    const BodyReader& b = c.body();
    auto name = b.text("name"), description = b.text("description");
    auto schema = b.any("schema");
    checkNotEmpty(name, "name");
    Schema& s = schemaOr404(ctx.state, uuid);
    setIfGiven(s.name, name);
    setIfGiven(s.description, description);
    setIfGiven(s.schema, schema);
    // modified is stamped on every update, even one whose body changes nothing.
    s.modified = DateTime::nowUtc();
    return schemaReadWithScopesJson(ctx.state, s);
}

}  // namespace standin
