#include "ferro/FerroError.h"

namespace Quarro::Ferro {

FerroErrorRef FerroError::errorWithErrorCode(int32_t code, const std::string& reason)
{
    return initWithErrorCause(nullptr, kDomain, code, reason);
}

FerroErrorRef FerroError::errorWithErrorCause(FerroErrorRef cause, int32_t code, const std::string& reason)
{
    return initWithErrorCause(std::move(cause), kDomain, code, reason);
}

FerroErrorRef FerroError::initWithErrorCause(FerroErrorRef cause, const std::string& domain, int64_t code,
                                             std::optional<std::string> reason)
{
    auto error = std::make_shared<FerroError>();
    error->m_domain = domain;
    error->m_code = code;
    error->m_reason = std::move(reason);
    error->m_cause = std::move(cause);
    return error;
}

std::string FerroError::description() const
{
    std::string text = m_domain + "(" + std::to_string(static_cast<int32_t>(m_code)) + ")";
    if (m_reason) {
        text += ": " + *m_reason;
    }
    if (m_cause) {
        text += " Cause:(" + m_cause->description() + ")";
    } else {
        text += " Cause: null";
    }
    return text;
}

} // namespace Quarro::Ferro
