// Keeps secrets out of the request log: credentials in headers, query values and JSON fields.
#pragma once

#include "ferro/base/Json.h"

#include <map>
#include <string>

namespace Quarro::Ferro::Base {

inline constexpr const char* kRedacted = "<redacted>";

// "Authorization", "Cookie", "Set-Cookie", and any name holding token, secret, password, code or
// sig, compared without regard to case.
bool isSecretName(const std::string& name);
std::map<std::string, std::string> redactHeaders(const std::map<std::string, std::string>& headers);
// The values of secret keys in the query part (or in a whole form body when formBody is true).
std::string redactQuery(const std::string& text, bool formBody);
// Secret members at any depth.
void redactJson(Json::Value& value);

} // namespace Quarro::Ferro::Base
