/*
 * Sends the schema dialog's create or update and remembers the created record's uuid across
 * submits. submit wraps send in a step for runSubmitSteps, which uses _running to ignore
 * overlapping submits. send posts when no uuid is known and patches otherwise, then calls refresh.
 */
#include "app/core/admin/schema_submission.h"

#include "service_client/brannoc_client.h"

#include <QUuid>

namespace sorvan::app {

std::shared_ptr<SchemaSubmission> SchemaSubmission::forNewSchema()
{
    // The constructor is private, so the shared_ptr is built from new; shared_from_this in submit
    // needs that ownership.
    return std::shared_ptr<SchemaSubmission>(new SchemaSubmission());
}

std::shared_ptr<SchemaSubmission> SchemaSubmission::forSchema(std::string uuid)
{
    auto submission = forNewSchema();
    submission->_uuid = std::move(uuid);
    return submission;
}

QCoro::Task<void> SchemaSubmission::send(brannoc::BrannocClient& client, std::string name,
                                         std::string description,
                                         std::optional<brannoc::JsonValue> schema,
                                         std::function<void()> refresh)
{
    if (!_uuid) {
        // The uuid is stored only after the POST returns. A failed create therefore leaves the
        // submission new, and the next submit creates again under a fresh uuid.
        const std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const auto create = brannoc::SchemaCreate::create([&](brannoc::SchemaCreate::Builder& b) {
            b.uuid(uuid);
            b.name(name);
            b.description(description);
            b.schema(schema.value_or(brannoc::JsonValue::emptyObject()));
        });
        co_await client.getSchemaApi().createSchemaApiV2SchemaPost(create);
        _uuid = uuid;
    } else {
        const auto update = brannoc::SchemaUpdate::create([&](brannoc::SchemaUpdate::Builder& b) {
            b.name(name);
            b.description(description);
            b.schema(schema);
        });
        co_await client.getSchemaApi().updateSchemaApiV2SchemaPatch(update, *_uuid);
    }
    // A failing request throws past this point, so refresh runs only after a successful send.
    if (refresh) {
        refresh();
    }
}

QCoro::Task<SubmitOutcome> SchemaSubmission::submit(brannoc::BrannocClient& client,
                                                    std::string name, std::string description,
                                                    std::optional<brannoc::JsonValue> schema,
                                                    std::function<void()> refresh)
{
    // The step holds a shared pointer to this object and copies of the arguments, keeping both
    // alive while the coroutine runs.
    std::function<QCoro::Task<void>()> steps =
        [self = shared_from_this(), &client, name = std::move(name),
         description = std::move(description), schema = std::move(schema),
         refresh = std::move(refresh)] {
            return self->send(client, name, description, schema, refresh);
        };
    return runSubmitSteps(_running, std::move(steps));
}

}  // namespace sorvan::app
