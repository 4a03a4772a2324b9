#include "ferro/base/BridgeConversions.h"

#include "ferro/FerroLog.h"
#include "ferro/base/FerroCppUtility.h"

namespace Quarro::Ferro::Bridge {

namespace {
void logPlatform(const std::string& message)
{
    FerroLog::getComponent()->write(500, "BridgeConversions", message);
}
} // namespace

Json::Value convertDictionary(const PlatformObject::Dictionary* dictionary)
{
    Json::Value object(Json::objectValue);
    if (dictionary) {
        for (const auto& [key, value] : *dictionary) {
            object[key] = convert(value);
        }
    }
    return object;
}

Json::Value convertArray(const PlatformObject::Array& array)
{
    Json::Value result(Json::arrayValue);
    result.resize(static_cast<Json::ArrayIndex>(array.size()));
    for (size_t i = 0; i < array.size(); ++i) {
        result[static_cast<Json::ArrayIndex>(i)] = convert(array[i]);
    }
    return result;
}

Json::Value convertNumber(const PlatformNumber& number)
{
    const std::string& type = number.typeCode;
    if (type == "i") {
        return Json::Value(static_cast<Json::Int>(number.asInt64()));
    }
    if (type == "I") {
        return Json::Value(static_cast<Json::UInt>(number.asUInt64()));
    }
    if (type == "q" || type == "c" || type == "s" || type == "C" || type == "S") {
        return Json::Value(static_cast<Json::Int64>(number.asInt64()));
    }
    if (type == "Q") {
        return Json::Value(static_cast<Json::UInt64>(number.asUInt64()));
    }
    if (type == "d") {
        return Json::Value(number.asDouble());
    }
    if (type == "f") {
        return Json::Value(static_cast<double>(static_cast<float>(number.asDouble())));
    }
    if (type == "B") {
        return Json::Value(number.asBool());
    }
    logPlatform("Invalid number type: " + type);
    return Json::Value();
}

Json::Value convertError(const FerroError& error)
{
    Json::Value object(Json::objectValue);
    object["domain"] = error.domain();
    object["code"] = static_cast<Json::Int>(static_cast<int32_t>(error.code()));
    if (error.cause()) {
        object["cause"] = convertError(*error.cause());
    }
    if (const std::string* reason = error.reason()) {
        object["reason"] = *reason;
    }
    return object;
}

std::string convertData(const PlatformObject::Data& data)
{
    return Base::FerroCppUtility::base64Encode(data.bytes);
}

Json::Value convert(const PlatformObjectRef& object)
{
    if (!object) {
        return Json::Value();
    }
    if (const std::string* text = object->asString()) {
        return Json::Value(*text);
    }
    if (const auto* array = object->asArray()) {
        return convertArray(*array);
    }
    if (const auto* dictionary = object->asDictionary()) {
        return convertDictionary(dictionary);
    }
    if (const auto* number = object->asNumber()) {
        return convertNumber(*number);
    }
    if (const auto* error = object->asError()) {
        return *error ? convertError(**error) : Json::Value();
    }
    if (const auto* data = object->asData()) {
        return Json::Value(convertData(*data));
    }
    logPlatform("Conversion from " + object->className() + " to Json::Value not supported.");
    return Json::Value();
}

PlatformObjectRef convertJson(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return nullptr;
    case Json::stringValue:
        return PlatformObject::string(value.asString());
    case Json::arrayValue: {
        PlatformObject::Array array;
        array.reserve(value.size());
        for (const Json::Value& element : value) {
            PlatformObjectRef converted = convertJson(element);
            array.push_back(converted ? converted : PlatformObject::null());
        }
        return PlatformObject::array(std::move(array));
    }
    case Json::objectValue: {
        PlatformObject::Dictionary dictionary;
        dictionary.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            PlatformObjectRef converted = convertJson(*it);
            PlatformObject::setEntry(dictionary, it.name(), converted ? converted : PlatformObject::null());
        }
        return PlatformObject::dictionary(std::move(dictionary));
    }
    // Out-of-range integers wrap as the platform's 32-bit number would; nothing stops on them.
    case Json::intValue:
        return PlatformObject::number("i", int64_t{static_cast<int32_t>(value.asLargestInt())});
    case Json::uintValue:
        return PlatformObject::number("I", uint64_t{static_cast<uint32_t>(value.asLargestUInt())});
    case Json::realValue:
        return PlatformObject::number("d", value.asDouble());
    case Json::booleanValue:
        return PlatformObject::number("B", int64_t{value.asBool()});
    }
    return nullptr;
}

PlatformObjectRef convert(const std::map<std::string, std::string>& map)
{
    PlatformObject::Dictionary dictionary;
    dictionary.reserve(map.size());
    for (const auto& [key, value] : map) {
        dictionary.emplace_back(key, PlatformObject::string(value));
    }
    return PlatformObject::dictionary(std::move(dictionary));
}

PlatformObjectRef convert(const std::vector<std::string>& strings)
{
    PlatformObject::Array array;
    array.reserve(strings.size());
    for (const std::string& text : strings) {
        array.push_back(PlatformObject::string(text));
    }
    return PlatformObject::array(std::move(array));
}

} // namespace Quarro::Ferro::Bridge
