/*
 * Carries out the scope dialog's submit as a chain of service calls and keeps the baseline it
 * compares against: the scope's uuid, plus the member names and schema uuid read when the dialog
 * opened. submit hands run to runSubmitSteps. run saves the scope and refreshes; only when the
 * baseline is loaded does it apply member changes through changeMemberships and then the schema
 * change. Every step that succeeds updates _uuid, _members or _schemaUuid, and an exception from
 * any step ends the chain.
 */
#include "app/core/admin/scope_submission.h"

#include "app/core/console.h"
#include "service_client/brannoc_client.h"

#include <QUuid>

#include <algorithm>

namespace sorvan::app {

std::shared_ptr<ScopeSubmission> ScopeSubmission::forNewScope()
{
    auto submission = std::shared_ptr<ScopeSubmission>(new ScopeSubmission());
    // Nothing to read: a new scope starts without members and schema.
    submission->_loaded = true;
    return submission;
}

std::shared_ptr<ScopeSubmission> ScopeSubmission::forScope(std::string uuid)
{
    // An existing scope stays unloaded until setLoaded, so a submit before then saves only the
    // scope itself.
    auto submission = std::shared_ptr<ScopeSubmission>(new ScopeSubmission());
    submission->_uuid = std::move(uuid);
    return submission;
}

void ScopeSubmission::setLoaded(std::vector<std::string> memberNames,
                                std::optional<std::string> schemaUuid)
{
    _members = std::move(memberNames);
    _schemaUuid = std::move(schemaUuid);
    _loaded = true;
}

brannoc::ScopeCreate ScopeSubmission::buildScopeIn(const ScopeForm& form, const std::string& uuid)
{
    return brannoc::ScopeCreate::create([&](brannoc::ScopeCreate::Builder& b) {
        b.name(form.name);
        b.uuid(uuid);
        b.description(form.description);
    });
}

brannoc::ScopeUpdate ScopeSubmission::buildScopeUpdate(const ScopeForm& form)
{
    return brannoc::ScopeUpdate::create([&](brannoc::ScopeUpdate::Builder& b) {
        b.name(form.name);
        b.description(form.description);
        // Unlike the create body, the update carries archived, so it can both set and clear the
        // flag.
        b.archived(form.archived);
    });
}

QCoro::Task<SubmitOutcome> ScopeSubmission::submit(brannoc::BrannocClient& client, ScopeForm form,
                                                   std::function<void()> refresh)
{
    std::function<QCoro::Task<void>()> steps =
        [self = shared_from_this(), &client, form = std::move(form), refresh = std::move(refresh)] {
            return self->run(client, form, refresh);
        };
    return runSubmitSteps(_running, std::move(steps));
}

QCoro::Task<void> ScopeSubmission::run(brannoc::BrannocClient& client, ScopeForm form,
                                       std::function<void()> refresh)
{
    consoleTrace(
        QStringLiteral("selected schema ") +
        (form.schema ? QString::fromStdString(form.schema->name) : QStringLiteral("null")));
    co_await saveScope(client, form);
    if (refresh) {
        refresh();
    }
    // Past this point _uuid is always set, since saveScope either had it already or stored it
    // after the create.
    if (!_loaded) {
        co_return;
    }
    co_await updateUsersInScopeAPI(client, form);
    co_await assignSchema(client, form);
}

QCoro::Task<void> ScopeSubmission::saveScope(brannoc::BrannocClient& client, const ScopeForm& form)
{
    if (_uuid) {
        co_await client.getScopeApi().updateScopeApiV2ScopePatch(buildScopeUpdate(form), *_uuid);
        co_return;
    }
    const std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    co_await client.getScopeApi().createScopeApiV2ScopePost(buildScopeIn(form, uuid));
    // Stored before the archived update, so if that update fails the next submit patches this
    // scope instead of creating a second one.
    _uuid = uuid;
    // The create body has no "archived"; a scope made archived gets it by an update.
    if (form.archived) {
        const auto archived = brannoc::ScopeUpdate::create(
            [](brannoc::ScopeUpdate::Builder& b) { b.archived(true); });
        co_await client.getScopeApi().updateScopeApiV2ScopePatch(archived, uuid);
    }
}

QCoro::Task<void> ScopeSubmission::updateUsersInScopeAPI(brannoc::BrannocClient& client,
                                                         ScopeForm form)
{
    std::vector<std::string> edited;
    for (const auto& user : form.members) {
        edited.push_back(user.username());
    }
    // For a loaded baseline [a, b] and members [b, c], added is [c] and removed is [a]; duplicates
    // collapse.
    const std::vector<std::string> added = orderedDifference(edited, _members);
    const std::vector<std::string> removed = orderedDifference(_members, edited);
    auto links = [this](const std::vector<std::string>& names) {
        std::vector<MemberLink> out;
        for (const auto& name : names) {
            out.push_back({*_uuid, name, name});
        }
        return out;
    };
    consoleTrace(QStringLiteral("adding users: ") + listText(added));
    // Named before the co_await: g++ 12 destroys the captures of a lambda written inside one
    // twice.
    std::function<void()> traceRemovals = [removed] {
        consoleTrace(QStringLiteral("removing users: ") + listText(removed));
    };
    std::vector<MemberLink> assigned = links(added);
    std::vector<MemberLink> taken = links(removed);
    // Passing &_members lets each successful assignment or removal update the baseline at once,
    // even when a sibling call fails.
    co_await changeMemberships(client, std::move(assigned), std::move(taken), &_members,
                               std::move(traceRemovals));
}

QCoro::Task<void> ScopeSubmission::assignSchema(brannoc::BrannocClient& client, ScopeForm form)
{
    // An unknown choice leaves the schema untouched, whatever the baseline holds.
    if (!form.schemaKnown) {
        co_return;
    }
    const std::optional<std::string> chosen =
        form.schema ? std::optional<std::string>(form.schema->uuid) : std::nullopt;
    // These are equal when both are none or both name the same uuid; then no request is sent.
    if (chosen == _schemaUuid) {
        co_return;
    }
    const std::string scopeUuid = *_uuid;
    // The loaded schema is removed before the new one is assigned, and the baseline is cleared in
    // between. If the assignment then fails, the next submit only assigns. Choosing None over a
    // loaded schema sends just the removal.
    if (_schemaUuid) {
        const std::string loaded = *_schemaUuid;
        co_await client.getScopeApi().removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete(loaded,
                                                                                        scopeUuid);
        _schemaUuid.reset();
    }
    if (chosen) {
        co_await client.getScopeApi().assignSchemaToScopeApiV2ScopeAssignSchemaPut(*chosen,
                                                                                   scopeUuid);
        _schemaUuid = chosen;
    }
}

}  // namespace sorvan::app
