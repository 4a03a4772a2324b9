// Support for tests that need outside programs: python3 as an oracle, local servers on loopback
// started and stopped by pid, and TLS certificates made at run time.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ferro_test {

// Runs python3 with the script, feeding input on stdin; returns stdout. Empty on failure.
std::string runPython(const std::string& script, const std::string& input = "");

// A server from tools/testservers/, started with its arguments; it prints its port first and stops
// when its stdin closes. The destructor closes stdin and ends it by pid.
class LocalServer
{
public:
    LocalServer(const std::string& script, const std::vector<std::string>& arguments);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

// A test CA with two leaves: one for localhost and 127.0.0.1, one for another name. PEM files in a
// fresh temporary folder, removed with the object.
struct TestCertificates
{
    TestCertificates();
    ~TestCertificates();
    std::string folder;
    std::string caFile;
    std::string goodCertFile, goodKeyFile;
    std::string wrongHostCertFile, wrongHostKeyFile;
    std::string otherCaFile; // a second, unrelated CA
};

// A unique temporary folder, removed with the object.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    std::string path;
};

} // namespace ferro_test
