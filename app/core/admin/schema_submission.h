#pragma once

#include "app/core/admin/submit_steps.h"
#include "service_client/model/json_value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brannoc {
class BrannocClient;
}

namespace sorvan::app {

// The submit of the schema dialog: create the schema, or update it. After a create it updates
// the created record, so a second submit never makes a second schema.
class SchemaSubmission : public std::enable_shared_from_this<SchemaSubmission>
{
public:
    static std::shared_ptr<SchemaSubmission> forNewSchema();
    static std::shared_ptr<SchemaSubmission> forSchema(std::string uuid);

    bool isNew() const { return !_uuid; }
    const std::optional<std::string>& uuid() const { return _uuid; }
    bool isRunning() const { return _running; }

    // POST "/api/v2/schema/" (a new random uuid) or PATCH "/api/v2/schema/?schema_uuid=", with
    // the texts as typed; an absent attribute schema is left out of an update. Then `refresh`.
    // A submit while one runs is ignored.
    QCoro::Task<SubmitOutcome> submit(brannoc::BrannocClient& client, std::string name,
                                      std::string description,
                                      std::optional<brannoc::JsonValue> schema,
                                      std::function<void()> refresh);

private:
    SchemaSubmission() = default;
    QCoro::Task<void> send(brannoc::BrannocClient& client, std::string name,
                           std::string description, std::optional<brannoc::JsonValue> schema,
                           std::function<void()> refresh);

    std::optional<std::string> _uuid;
    bool _running = false;
};

}  // namespace sorvan::app
