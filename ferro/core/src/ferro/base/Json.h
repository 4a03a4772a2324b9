// The JSON value type of the SDK's portable interface.
#pragma once

#include <json/value.h>

namespace Quarro::Ferro {
namespace Json = ::Json;
}
