// The URL sessions' delegate: how authentication challenges are answered.
#pragma once

#include <functional>
#include <string>

// An authentication challenge of a URL session, as far as the answer depends on it.
struct URLAuthenticationChallenge
{
    std::string authenticationMethod; // kAuthenticationMethodServerTrust for a server's certificate chain
    std::string host;
    int port = 0;
};
inline constexpr const char* kAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

// Numbered as the phone numbers them.
enum class AuthChallengeDisposition : int
{
    UseCredential = 0,
    PerformDefaultHandling = 1,
    CancelAuthenticationChallenge = 2,
    RejectProtectionSpace = 3,
};

// A credential to answer with; the default handling needs none.
struct URLCredential
{
    std::string user;
    std::string password;
};

using ChallengeCompletionHandler = std::function<void(AuthChallengeDisposition, const URLCredential*)>;

// Every challenge gets the platform's default handling, so server certificates always pass the
// standard trust evaluation: the ignore-SSL-errors flag is kept but never weakens it.
class SessionDelegate
{
public:
    explicit SessionDelegate(bool ignoreSSLErrors) : m_IgnoreSSLErrors(ignoreSSLErrors) {}

    void URLSessionDidReceiveChallenge(const URLAuthenticationChallenge& challenge,
                                       const ChallengeCompletionHandler& completionHandler) const;

    bool GetIgnoreSSLErrors() const { return m_IgnoreSSLErrors; }

private:
    bool m_IgnoreSSLErrors;
};
