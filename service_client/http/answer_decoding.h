#pragma once

#include "service_client/http/http_response.h"
#include "service_client/http/request_options.h"

namespace brannoc {

// Gives the response its data from its body as the request asked: JSON when it is asked for and
// the content type is JSON, text otherwise (invalid UTF-8 replaced, so nothing is lost), nothing
// for an empty body or Bytes. With a reader, the elements of an array go to it as they are
// parsed and are not kept. False when a JSON body is not valid JSON (the data is then its text).
bool decodeAnswer(HttpResponse& response, ResponseType type, const ArrayElementReader& reader);

}  // namespace brannoc
