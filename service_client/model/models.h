#pragma once

// Every wire model, enumeration and the serializer registry.

#include "service_client/model/dataset_models.h"
#include "service_client/model/date.h"
#include "service_client/model/file_models.h"
#include "service_client/model/json_value.h"
#include "service_client/model/model_errors.h"
#include "service_client/model/schema_models.h"
#include "service_client/model/scope_models.h"
#include "service_client/model/scope_read_no_schema.h"
#include "service_client/model/serializers.h"
#include "service_client/model/token.h"
#include "service_client/model/user_models.h"
#include "service_client/model/user_read.h"
#include "service_client/model/validation_error_models.h"
