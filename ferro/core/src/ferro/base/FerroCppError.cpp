#include "ferro/base/FerroCppError.h"

#include <limits>

namespace Quarro::Ferro::Base {

FerroCppError::FerroCppError() : m_bridge(std::make_shared<FerroCppErrorBridge>()) {}

FerroCppError::FerroCppError(int32_t code, const std::string& reason) : FerroCppError()
{
    m_bridge->error = FerroError::errorWithErrorCode(code, reason);
}

FerroCppError::FerroCppError(const FerroCppError* cause, int32_t code, const std::string& reason)
    : FerroCppError(cause, kErrorDomainFerro, code, reason)
{}

FerroCppError::FerroCppError(const FerroCppError* cause, const std::string& domain, int32_t code,
                             const std::string& reason)
    : FerroCppError()
{
    m_bridge->error = FerroError::initWithErrorCause(cause ? cause->getPlatformError() : nullptr, domain, code, reason);
}

FerroCppError::FerroCppError(FerroErrorRef platformError) : FerroCppError()
{
    m_bridge->error = std::move(platformError);
}

int32_t FerroCppError::getCode() const
{
    return m_bridge->error ? static_cast<int32_t>(m_bridge->error->code()) : std::numeric_limits<int32_t>::min();
}

std::string FerroCppError::getReason() const
{
    const std::string* reason = m_bridge->error ? m_bridge->error->reason() : nullptr;
    return reason ? *reason : std::string();
}

std::ostream& operator<<(std::ostream& stream, const FerroCppError& error)
{
    return stream << (error.m_bridge->error ? error.m_bridge->error->description() : std::string());
}

} // namespace Quarro::Ferro::Base
