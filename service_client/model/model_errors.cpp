/*
 * Builds each error's message from its parts and keeps the parts for the accessors. The base class
 * is initialized before the members, so the names are used for the message before they are moved
 * into the fields.
 */
#include "service_client/model/model_errors.h"

namespace brannoc {

// For class A and member b the message is: Tried to construct class "A" with null for non-nullable
// field "b".
RequiredMemberError::RequiredMemberError(std::string className, std::string member)
    : ModelError("Tried to construct class \"" + className +
                 "\" with null for non-nullable field \"" + member + "\"."),
      _className(std::move(className)),
      _member(std::move(member))
{}

NestedMemberError::NestedMemberError(std::string className, std::string member,
                                     const std::string& inner)
    : ModelError("Tried to build class \"" + className + "\" but nested builder for field \"" +
                 member + "\" threw: " + inner),
      _className(std::move(className)),
      _member(std::move(member))
{}

// The inner text is the message of the failure one level down, which is how readValue's per-level
// wrappers nest.
DeserializationError::DeserializationError(std::string expectedType, const std::string& inner)
    : ModelError("Deserializing to '" + expectedType + "' failed due to: " + inner),
      _expectedType(std::move(expectedType))
{}

ArgumentError::ArgumentError(const std::string& message, std::string name,
                             std::optional<std::string> invalidValue)
    : ModelError(message), _name(std::move(name)), _invalidValue(std::move(invalidValue))
{}

}  // namespace brannoc
