#include "ferro/base/Redaction.h"

#include "ferro/base/FerroCppUtility.h"

#include <algorithm>
#include <cctype>

namespace Quarro::Ferro::Base {

namespace {
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
} // namespace

bool isSecretName(const std::string& name)
{
    const std::string key = lower(name);
    if (key == "authorization" || key == "cookie" || key == "set-cookie" || key == "proxy-authorization") {
        return true;
    }
    for (const char* word : {"token", "secret", "password", "code", "sig"}) {
        if (key.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::map<std::string, std::string> redactHeaders(const std::map<std::string, std::string>& headers)
{
    std::map<std::string, std::string> shown = headers;
    for (auto& [name, value] : shown) {
        if (isSecretName(name)) {
            value = kRedacted;
        }
    }
    return shown;
}

std::string redactQuery(const std::string& text, bool formBody)
{
    size_t start = 0;
    if (!formBody) {
        start = text.find('?');
        if (start == std::string::npos) {
            return text;
        }
        ++start;
    }
    const size_t end = formBody ? text.size() : std::min(text.size(), text.find('#', start));
    std::string shown = text.substr(0, start);
    size_t position = start;
    while (position <= end) {
        size_t next = text.find('&', position);
        if (next == std::string::npos || next > end) {
            next = end;
        }
        const std::string pair = text.substr(position, next - position);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && isSecretName(urlDecode(pair.substr(0, equals)))) {
            shown += pair.substr(0, equals + 1) + kRedacted;
        } else {
            shown += pair;
        }
        if (next >= end) {
            break;
        }
        shown += '&';
        position = next + 1;
    }
    return shown + text.substr(end);
}

void redactJson(Json::Value& value)
{
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            if (isSecretName(name)) {
                value[name] = kRedacted;
            } else {
                redactJson(value[name]);
            }
        }
    } else if (value.isArray()) {
        for (Json::Value& element : value) {
            redactJson(element);
        }
    }
}

} // namespace Quarro::Ferro::Base
