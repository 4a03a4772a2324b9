// The SDK's error value: empty for success, else a shared platform error.
#pragma once

#include "ferro/FerroError.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace Quarro::Ferro::Base {

inline constexpr const char* kErrorDomainFerro = "FerroError";
inline constexpr const char* kErrorDomainHttp = "HttpError";
inline constexpr const char* kErrorDomainHalcyxServer = "HalcyxServerError";
inline constexpr const char* kErrorDomainIdentity = "FerroIdentityError";
inline constexpr const char* kErrorDomainMtx = "FerroMTXError";

// Holds the platform error; copies of an error share one bridge.
struct FerroCppErrorBridge
{
    FerroErrorRef error;
};

class FerroCppError
{
public:
    FerroCppError();
    FerroCppError(int32_t code, const std::string& reason);
    FerroCppError(const FerroCppError* cause, int32_t code, const std::string& reason);
    FerroCppError(const FerroCppError* cause, const std::string& domain, int32_t code, const std::string& reason);
    explicit FerroCppError(FerroErrorRef platformError);
    virtual ~FerroCppError() = default;

    bool isNull() const { return !m_bridge->error; }
    bool isError() const { return static_cast<bool>(m_bridge->error); }
    // -2147483648 for the empty error.
    int32_t getCode() const;
    std::string getReason() const;
    const FerroErrorRef& getPlatformError() const { return m_bridge->error; }

    friend std::ostream& operator<<(std::ostream& stream, const FerroCppError& error);

private:
    std::shared_ptr<FerroCppErrorBridge> m_bridge;
};

} // namespace Quarro::Ferro::Base
