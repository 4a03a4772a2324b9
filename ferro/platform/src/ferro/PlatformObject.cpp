#include "ferro/PlatformObject.h"

namespace Quarro::Ferro {

int64_t PlatformNumber::asInt64() const
{
    return std::visit([](auto v) { return static_cast<int64_t>(v); }, value);
}

uint64_t PlatformNumber::asUInt64() const
{
    return std::visit([](auto v) { return static_cast<uint64_t>(v); }, value);
}

double PlatformNumber::asDouble() const
{
    return std::visit([](auto v) { return static_cast<double>(v); }, value);
}

PlatformObjectRef PlatformObject::string(std::string text)
{
    return std::make_shared<PlatformObject>(Storage(std::move(text)));
}

PlatformObjectRef PlatformObject::array(Array elements)
{
    return std::make_shared<PlatformObject>(Storage(std::move(elements)));
}

PlatformObjectRef PlatformObject::dictionary(Dictionary entries)
{
    return std::make_shared<PlatformObject>(Storage(std::move(entries)));
}

PlatformObjectRef PlatformObject::number(std::string typeCode, std::variant<int64_t, uint64_t, double> value)
{
    return std::make_shared<PlatformObject>(Storage(PlatformNumber{std::move(typeCode), value}));
}

PlatformObjectRef PlatformObject::error(FerroErrorRef error)
{
    return std::make_shared<PlatformObject>(Storage(std::move(error)));
}

PlatformObjectRef PlatformObject::data(std::string bytes)
{
    return std::make_shared<PlatformObject>(Storage(Data{std::move(bytes)}));
}

PlatformObjectRef PlatformObject::null()
{
    return std::make_shared<PlatformObject>(Storage(Null{}));
}

PlatformObjectRef PlatformObject::other(std::string className)
{
    return std::make_shared<PlatformObject>(Storage(Other{std::move(className)}));
}

std::string PlatformObject::className() const
{
    switch (m_storage.index()) {
    case 0:
        return "NSString";
    case 1:
        return "NSArray";
    case 2:
        return "NSDictionary";
    case 3:
        return "NSNumber";
    case 4:
        return "NSError";
    case 5:
        return "NSData";
    case 6:
        return "NSNull";
    default:
        return std::get<Other>(m_storage).className;
    }
}

PlatformObjectRef PlatformObject::find(const std::string& key) const
{
    if (const Dictionary* entries = asDictionary()) {
        for (const auto& [name, value] : *entries) {
            if (name == key) {
                return value;
            }
        }
    }
    return nullptr;
}

void PlatformObject::setEntry(Dictionary& entries, std::string key, PlatformObjectRef value)
{
    for (auto& entry : entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries.emplace_back(std::move(key), std::move(value));
}

} // namespace Quarro::Ferro
