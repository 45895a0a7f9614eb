/*
 * Serves the user endpoints, which read, list, create and change accounts in the shared service
 * state. Request bodies come through BodyReader, whose complaints become 422s. AccountChange
 * gathers the name, email and password members that both the self-update and the admin update
 * accept; it checks them and applies only the ones given. Each handler finishes validation before
 * it looks the user up or changes the record, so a bad body leaves the record untouched.
 */
#include "tools/stand_in_service/endpoints.h"
#include "tools/stand_in_service/password_hash.h"

namespace standin {

namespace {

// The members of an account that its owner and an admin may both change.
struct AccountChange
{
    // Each member stays empty when the body leaves it out or sends null.
    explicit AccountChange(const BodyReader& b)
        : firstname(b.text("firstname")),
          lastname(b.text("lastname")),
          email(b.text("email")),
          password(b.text("password"))
    {}

    void check() const
    {
        checkEmail(email);
        checkNotEmpty(password, "password");
    }

    void applyTo(User& u) const
    {
        setIfGiven(u.firstname, firstname);
        setIfGiven(u.lastname, lastname);
        setIfGiven(u.email, email);
        // Only the hash of the new password is stored.
        if (password)
            u.passwordHash = hashPassword(*password);
    }

    std::optional<std::string> firstname;
    std::optional<std::string> lastname;
    std::optional<std::string> email;
    std::optional<std::string> password;
};

std::optional<UserType> userTypeOf(const BodyReader& b)
{
    auto text = b.text("user_type");
    if (!text)
        return std::nullopt;
    auto type = userTypeFromWire(*text);
    if (!type)
        throw validationError({"body", "user_type"},
                              "value is not a valid enumeration member; permitted: "
                              "'admin', 'scope_admin', 'standard_user', 'superuser'",
                              "type_error.enum");
    return type;
}

// The client sends "active" as a text; a JSON boolean is taken as well.
std::optional<bool> activeOf(const BodyReader& b)
{
    // has() treats a JSON null like an absent member, so a null leaves the flag unchanged.
    if (!b.has("active"))
        return std::nullopt;
    auto raw = *b.any("active");
    // Numbers and other types become the empty text and end in the 422 below; "YES" lowercases to
    // "yes" and gives true.
    std::string t = raw.is_boolean()  ? (raw.get<bool>() ? "true" : "false")
                    : raw.is_string() ? lower(raw.get<std::string>())
                                      : "";
    if (t == "true" || t == "1" || t == "yes" || t == "on")
        return true;
    if (t == "false" || t == "0" || t == "no" || t == "off")
        return false;
    throw validationError({"body", "active"}, "value could not be parsed to a boolean",
                          "type_error.bool");
}

}  // namespace

Json readUserMe(ServiceContext& ctx, ApiCall& c)
{
    return userReadWithScopesJson(ctx.state, c.user());
}

Json updateUserMe(ServiceContext& ctx, ApiCall& c)
{
    std::string name = c.queryText("username");
    // A caller may change only their own account here, and this is checked before the body is
    // read.
    if (name != c.user().username)
        throw forbidden();
    AccountChange change(c.body());
    change.check();
    User& u = userOr404(ctx.state, name);
    change.applyTo(u);
    u.modified = DateTime::nowUtc();
    return userReadWithScopesJson(ctx.state, u);
}

Json listUsers(ServiceContext& ctx, ApiCall& c)
{
    std::vector<const User*> all;
    for (const auto& [name, u] : ctx.state.users)
        all.push_back(&u);
    return c.page(all, [](const User* u) { return userReadJson(*u); });
}

Json readUser(ServiceContext& ctx, ApiCall& c)
{
    std::string name = c.queryText("username");
    // Standard users may read only themselves; any other user type may read any account.
    if (name != c.user().username && c.user().userType == UserType::standardUser)
        throw forbidden();
    return userReadWithScopesJson(ctx.state, userOr404(ctx.state, name));
}

Json createUser(ServiceContext& ctx, ApiCall& c)
{
    const BodyReader& b = c.body();
    User u;
    u.username = *b.text("username", true);
    u.firstname = *b.text("firstname", true);
    u.lastname = *b.text("lastname", true);
    u.email = *b.text("email", true);
    if (auto type = userTypeOf(b))
        u.userType = *type;
    u.disableOn = b.dateTime("disable_on");
    std::string password = *b.text("password", true);
    checkNotEmpty(u.username, "username");
    checkEmail(u.email);
    checkNotEmpty(password, "password");
    // Duplicates are checked only after every member has been validated, so a bad body gives 422
    // even for an existing name.
    if (ctx.state.users.count(u.username))
        throw ApiError(409, "User already exists");
    u.passwordHash = hashPassword(password);
    u.active = true;
    return userReadJson(addRecord(ctx.state.users, u.username, u));
}

Json updateUser(ServiceContext& ctx, ApiCall& c)
{
    std::string name = c.queryText("username");
    const BodyReader& b = c.body();
    AccountChange change(b);
    // All optional members are read and checked before the lookup, so a 422 comes before a 404 and
    // nothing is half-applied.
    auto disableOn = b.dateTime("disable_on");
    auto type = userTypeOf(b);
    auto active = activeOf(b);
    change.check();
    User& u = userOr404(ctx.state, name);
    change.applyTo(u);
    setIfGiven(u.disableOn, disableOn);
    setIfGiven(u.userType, type);
    setIfGiven(u.active, active);
    u.modified = DateTime::nowUtc();
    return userReadJson(u);
}

}  // namespace standin
