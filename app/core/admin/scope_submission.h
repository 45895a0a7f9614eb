#pragma once

#include "app/core/admin/submit_steps.h"
#include "service_client/model/models.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brannoc {
class BrannocClient;
}

namespace sorvan::app {

// One entry of the scope dialog's schema menu.
struct SchemaDropdownItem
{
    std::string name;
    std::string uuid;

    bool operator==(const SchemaDropdownItem&) const = default;
};

// What the scope dialog holds when Submit is pressed.
struct ScopeForm
{
    std::string name;
    std::string description;
    bool archived = false;
    std::vector<brannoc::UserRead> members;
    std::optional<SchemaDropdownItem> schema;  // none: "None"
    // False while the menu could not show the scope's schema (its list did not load, or lacks
    // it) and nothing was picked: the schema is then left as it is.
    bool schemaKnown = true;
};

// The submit of the scope dialog: the scope itself, the page's refresh, then the member and
// schema changes against what was loaded. Each step that succeeds moves the baseline, so a
// submit after a failed one sends only what is still missing, and after a create it updates the
// created scope.
class ScopeSubmission : public std::enable_shared_from_this<ScopeSubmission>
{
public:
    static std::shared_ptr<ScopeSubmission> forNewScope();
    static std::shared_ptr<ScopeSubmission> forScope(std::string uuid);

    // The scope as read when the dialog opened. Until then (or when reading it failed) a submit
    // of an existing scope changes no member and no schema.
    void setLoaded(std::vector<std::string> memberNames, std::optional<std::string> schemaUuid);

    bool isNew() const { return !_uuid; }
    const std::optional<std::string>& uuid() const { return _uuid; }
    bool isRunning() const { return _running; }
    const std::optional<std::string>& loadedSchemaUuid() const { return _schemaUuid; }

    // Create (then "archived" when set) or update; `refresh`; assignments of the added members
    // together, then removals of the removed ones together (compared by user name); a schema
    // removal and assignment only when the choice differs from the loaded schema. Stops at the
    // first failing step. A submit while one runs is ignored.
    QCoro::Task<SubmitOutcome> submit(brannoc::BrannocClient& client, ScopeForm form,
                                      std::function<void()> refresh);

    static brannoc::ScopeCreate buildScopeIn(const ScopeForm& form, const std::string& uuid);
    static brannoc::ScopeUpdate buildScopeUpdate(const ScopeForm& form);

private:
    ScopeSubmission() = default;
    QCoro::Task<void> run(brannoc::BrannocClient& client, ScopeForm form,
                          std::function<void()> refresh);
    QCoro::Task<void> saveScope(brannoc::BrannocClient& client, const ScopeForm& form);
    QCoro::Task<void> updateUsersInScopeAPI(brannoc::BrannocClient& client, ScopeForm form);
    QCoro::Task<void> assignSchema(brannoc::BrannocClient& client, ScopeForm form);

    std::optional<std::string> _uuid;
    bool _loaded = false;
    std::vector<std::string> _members;
    std::optional<std::string> _schemaUuid;
    bool _running = false;
};

}  // namespace sorvan::app
