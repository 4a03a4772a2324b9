// The SDK's platform error: a domain, a code and user information holding a reason and a cause.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Quarro::Ferro {

class FerroError;
using FerroErrorRef = std::shared_ptr<const FerroError>;

// Immutable once made, so any thread may read it and copies share one object.
class FerroError
{
public:
    static constexpr const char* kDomain = "FerroError";

    // Domain "FerroError". The reason is literal text, never a format.
    static FerroErrorRef errorWithErrorCode(int32_t code, const std::string& reason);
    static FerroErrorRef errorWithErrorCause(FerroErrorRef cause, int32_t code, const std::string& reason);
    // A reason of nullopt leaves "reason" out of the user information.
    static FerroErrorRef initWithErrorCause(FerroErrorRef cause, const std::string& domain, int64_t code,
                                            std::optional<std::string> reason);

    const std::string& domain() const { return m_domain; }
    int64_t code() const { return m_code; }
    // The user information's "reason" and "cause" entries; null when absent.
    const std::string* reason() const { return m_reason ? &*m_reason : nullptr; }
    const FerroErrorRef& cause() const { return m_cause; }

    // "Domain(code): reason Cause:(...)" or "... Cause: null".
    std::string description() const;

private:
    std::string m_domain;
    int64_t m_code = 0;
    std::optional<std::string> m_reason;
    FerroErrorRef m_cause;
};

} // namespace Quarro::Ferro
