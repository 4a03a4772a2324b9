// Hex fixtures and messages made by type name, for the protocol's wire tests.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace ferro_test {

inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    int high = -1;
    for (char c : hex) {
        if (c == ' ') {
            continue;
        }
        const int nibble = std::stoi(std::string(1, c), nullptr, 16);
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + nibble));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(const std::string& bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// A fresh message of a generated type, by full name ("com.quarro.vantor.zephra.rtm.protocol.X").
inline std::unique_ptr<google::protobuf::Message> NewMessage(const std::string& fullName)
{
    const auto* type = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(fullName);
    if (type == nullptr) {
        throw std::runtime_error("no generated type " + fullName);
    }
    return std::unique_ptr<google::protobuf::Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

inline const char* const kRtmPackage = "com.quarro.vantor.zephra.rtm.protocol.";
inline const char* const kLegacyPackage = "com.quarro.vantor.zephra.protocol.";

} // namespace ferro_test
