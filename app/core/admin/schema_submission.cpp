#include "app/core/admin/schema_submission.h"

#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "service_client/brannoc_client.h"

#include <QUuid>

namespace sorvan::app {

std::shared_ptr<SchemaSubmission> SchemaSubmission::forNewSchema()
{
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
                                         std::optional<brannoc::JsonValue> schema)
{
    if (!_uuid) {
        const std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const auto create = brannoc::SchemaCreate::create([&](brannoc::SchemaCreate::Builder& b) {
            b.uuid(uuid);
            b.name(name);
            b.description(description);
            b.schema(schema.value_or(brannoc::JsonValue::emptyObject()));
        });
        co_await client.getSchemaApi().createSchemaApiV2SchemaPost(create);
        _uuid = uuid;
        co_return;
    }
    const auto update = brannoc::SchemaUpdate::create([&](brannoc::SchemaUpdate::Builder& b) {
        b.name(name);
        b.description(description);
        b.schema(schema);
    });
    co_await client.getSchemaApi().updateSchemaApiV2SchemaPatch(update, *_uuid);
}

QCoro::Task<SubmitOutcome> SchemaSubmission::submit(brannoc::BrannocClient& client,
                                                    std::string name, std::string description,
                                                    std::optional<brannoc::JsonValue> schema,
                                                    std::function<void()> refresh)
{
    if (_running) {
        co_return SubmitOutcome{SubmitOutcome::ignored, nullptr};
    }
    auto self = shared_from_this();
    _running = true;
    std::exception_ptr error;
    try {
        co_await send(client, std::move(name), std::move(description), std::move(schema));
    } catch (...) {
        error = std::current_exception();
    }
    _running = false;
    SubmitOutcome outcome = SubmitOutcome::of(error);
    if (outcome.kind == SubmitOutcome::failed) {
        consoleTrace(describeException(error));
    } else if (outcome.kind == SubmitOutcome::done && refresh) {
        refresh();
    }
    co_return outcome;
}

}  // namespace sorvan::app
