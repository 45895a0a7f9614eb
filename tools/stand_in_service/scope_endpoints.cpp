/*
 * Handlers for scopes: listing and reading, with visibility limited for standard users; creating
 * and updating, with unique names; and attaching or detaching a schema or a member. The four link
 * handlers share linkOf, which reads the scope uuid and the other parameter, checks that both
 * records exist and returns the scope to change. Every handler answers with the scope as JSON with
 * its users, and errors are thrown as ApiError.
 */
#include <algorithm>
#include <utility>

#include "tools/stand_in_service/endpoints.h"

namespace standin {

namespace {

// Scopes by name; a standard user sees only those it is a member of.
std::vector<const Scope*> sortedScopes(const ServiceState& state, const User& visibleTo)
{
    std::vector<const Scope*> out;
    for (const auto& [uuid, s] : state.scopes)
        if (visibleTo.userType != UserType::standardUser || isMember(s, visibleTo.username))
            out.push_back(&s);
    // The map is walked in uuid order, so scopes with equal names stay in uuid order after the
    // stable sort.
    std::stable_sort(out.begin(), out.end(),
                     [](const Scope* a, const Scope* b) { return a->name < b->name; });
    return out;
}

void checkScopeName(const ServiceState& state, const std::string& name,
                    const std::string& exceptUuid)
{
    // Skipping exceptUuid lets an update keep its own name. On create it is the new uuid, which is
    // not yet in the map, so every existing scope is compared. Names compare exactly, so "Lab" and
    // "lab" can coexist.
    for (const auto& [uuid, s] : state.scopes)
        if (uuid != exceptUuid && s.name == name)
            throw ApiError(409, "A scope with this name already exists");
}

enum class Link { schema, member };

// The scope and the schema uuid or user name a link change names. Both
// parameters are read before either record is looked up.
std::pair<Scope*, std::string> linkOf(ServiceContext& ctx, const ApiCall& c, Link link)
{
    std::string scopeUuid = c.queryUuid("scope_uuid");
    std::string other = link == Link::schema ? c.queryUuid("schema_uuid") : c.queryText("username");
    // The scope is looked up first, so when both records are unknown the 404 reported is the
    // scope's.
    Scope& s = scopeOr404(ctx.state, scopeUuid);
    if (link == Link::schema)
        schemaOr404(ctx.state, other);
    else
        userOr404(ctx.state, other);
    return {&s, other};
}

}  // namespace

Json listScopes(ServiceContext& ctx, ApiCall& c)
{
    return c.page(sortedScopes(ctx.state, c.user()),
                  [&ctx](const Scope* s) { return scopeReadWithUsersJson(ctx.state, *s); });
}

Json readScope(ServiceContext& ctx, ApiCall& c)
{
    // The lookup comes first, so an unknown uuid gives 404 even to a standard user, while a known
    // scope the user is not a member of gives forbidden.
    Scope& s = scopeOr404(ctx.state, c.queryUuid("scope_uuid"));
    if (c.user().userType == UserType::standardUser && !isMember(s, c.user().username))
        throw forbidden();
    return scopeReadWithUsersJson(ctx.state, s);
}

Json createScope(ServiceContext& ctx, ApiCall& c)
{
    const BodyReader& b = c.body();
    Scope s;
    s.name = *b.text("name", true);
    s.uuid = checkedUuid(b, "uuid");
    s.description = *b.text("description", true);
    checkNotEmpty(s.name, "name");
    if (ctx.state.scopes.count(s.uuid))
        throw ApiError(409, "Scope already exists");
    // The uuid check runs before the name check, so a request that clashes on both gets "Scope
    // already exists".
    checkScopeName(ctx.state, s.name, s.uuid);
    return scopeReadWithUsersJson(ctx.state, addRecord(ctx.state.scopes, s.uuid, s));
}

Json updateScope(ServiceContext& ctx, ApiCall& c)
{
    std::string uuid = c.queryUuid("scope_uuid");
    const BodyReader& b = c.body();
    auto name = b.text("name"), description = b.text("description");
    auto archived = b.boolean("archived");
    checkNotEmpty(name, "name");
    Scope& s = scopeOr404(ctx.state, uuid);
    if (name) {
        // Renaming a scope to its own current name passes, because its own uuid is excepted from
        // the check.
        checkScopeName(ctx.state, *name, uuid);
        s.name = *name;
    }
    setIfGiven(s.description, description);
    setIfGiven(s.archived, archived);
    s.modified = DateTime::nowUtc();
    return scopeReadWithUsersJson(ctx.state, s);
}

Json assignSchema(ServiceContext& ctx, ApiCall& c)
{
    auto [s, schemaUuid] = linkOf(ctx, c, Link::schema);
    // Any schema already assigned is replaced; a scope holds at most one.
    s->schemaUuid = schemaUuid;
    s->modified = DateTime::nowUtc();
    return scopeReadWithUsersJson(ctx.state, *s);
}

Json removeSchema(ServiceContext& ctx, ApiCall& c)
{
    auto [s, schemaUuid] = linkOf(ctx, c, Link::schema);
    // This also gives 404 when the scope has no schema at all, because an empty optional never
    // equals a uuid.
    if (s->schemaUuid != schemaUuid)
        throw ApiError(404, "Schema is not assigned to this scope");
    s->schemaUuid.reset();
    s->modified = DateTime::nowUtc();
    return scopeReadWithUsersJson(ctx.state, *s);
}

Json assignMember(ServiceContext& ctx, ApiCall& c)
{
    auto [s, name] = linkOf(ctx, c, Link::member);
    // Adding a user who is already a member changes nothing and still succeeds.
    if (!isMember(*s, name))
        s->members.push_back(name);
    return scopeReadWithUsersJson(ctx.state, *s);
}

Json removeMember(ServiceContext& ctx, ApiCall& c)
{
    auto [s, name] = linkOf(ctx, c, Link::member);
    // assignMember and the seed loader both skip duplicates, so erasing the first match removes
    // the user from the list.
    auto it = std::find(s->members.begin(), s->members.end(), name);
    if (it == s->members.end())
        throw ApiError(404, "User is not a member of this scope");
    s->members.erase(it);
    return scopeReadWithUsersJson(ctx.state, *s);
}

}  // namespace standin
