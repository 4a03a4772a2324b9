// Conversions between the platform's objects and the SDK's JSON values and standard containers.
#pragma once

#include "ferro/PlatformObject.h"
#include "ferro/base/Json.h"

#include <map>
#include <string>
#include <vector>

namespace Quarro::Ferro::Bridge {

// Platform to portable. Unsupported objects and number type codes are logged and give null.
Json::Value convert(const PlatformObjectRef& object);
// A missing dictionary gives an empty object.
Json::Value convertDictionary(const PlatformObject::Dictionary* dictionary);
Json::Value convertArray(const PlatformObject::Array& array);
Json::Value convertNumber(const PlatformNumber& number);
Json::Value convertError(const FerroError& error);
// Standard Base64 text of the bytes.
std::string convertData(const PlatformObject::Data& data);

// Portable to platform. Null gives no object; a null inside a container becomes the platform's
// null object, so nothing is dropped silently.
PlatformObjectRef convertJson(const Json::Value& value);
PlatformObjectRef convert(const std::map<std::string, std::string>& map);
PlatformObjectRef convert(const std::vector<std::string>& strings);

} // namespace Quarro::Ferro::Bridge
