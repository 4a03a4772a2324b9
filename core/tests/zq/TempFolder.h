// A scratch folder for file tests, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "zq/StringRange.h"

namespace zq::test {

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq_test_XXXXXX").string();
        mPath = mkdtemp(pattern.data()) ? pattern.c_str() : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Engine strings, so they pass straight to the file systems as paths.
    const String& Path() const { return mPath; }
    String operator/(std::string_view name) const { return mPath + "/" + String(name); }

private:
    String mPath;
};

inline void WriteFile(std::string_view path, std::string_view bytes)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

inline std::string ReadFile(std::string_view path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace zq::test
