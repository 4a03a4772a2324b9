// Test helpers: a scratch folder mounted at "/published", string tables and enciphered containers.
#pragma once

#include "core_plus/CustomTextManager.h"
#include "core_plus/FlatBufferFileContainer.h"
#include "schema/StringTable_generated.h"

#include "zq/ByteCipher.h"
#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace pallo_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The key the tests encipher containers with; the code under test gets it only through
// ByteCipher::SetKey, as configuration would give it.
inline zq::ByteCipher::Key TestKey()
{
    zq::ByteCipher::Key key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    }
    return key;
}

// One scratch folder per process, mounted once at "/published"; each test empties it.
inline const fs::path& PublishedFolder()
{
    static const fs::path folder = [] {
        char pattern[] = "/tmp/pallo-published-XXXXXX";
        const fs::path path = mkdtemp(pattern);
        if (!zq::VFS::Get()) {
            zq::VFS::Init();
        }
        zq::VFS::Get()->Mount(zq::MakeRef<zq::PosixFileSystem>(), path.c_str(), "/published", false, true, 100);
        return path;
    }();
    return folder;
}

inline void ClearPublished()
{
    for (const auto& entry : fs::directory_iterator(PublishedFolder())) {
        fs::remove_all(entry.path());
    }
}

// Writes bytes at a path under "/published" ("/published/flatbuffers/x.bin" and the like).
inline void WritePublished(const std::string& virtualPath, const Bytes& bytes)
{
    const std::string prefix = "/published/";
    const fs::path path = PublishedFolder() / virtualPath.substr(prefix.size());
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes Fixture(const std::string& name)
{
    return ReadFile(fs::path(PALLO_FIXTURE_DIR) / name);
}

// A string table made with the schema's own builder, keyed by hash.
inline Bytes StringTableByHash(std::vector<std::pair<uint32_t, std::string>> hashed, bool sorted = true)
{
    flatbuffers::FlatBufferBuilder builder;
    if (sorted) {
        std::stable_sort(hashed.begin(), hashed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    }
    std::vector<flatbuffers::Offset<Pallo::Schema::StringTableEntry>> offsets;
    for (const auto& [key, text] : hashed) {
        offsets.push_back(Pallo::Schema::CreateStringTableEntry(builder, key, builder.CreateString(text)));
    }
    auto root = Pallo::Schema::CreateStringTable(builder, 0, 0, sorted, builder.CreateVector(offsets));
    builder.Finish(root);
    return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// A string table keyed by the hashes of key names.
inline Bytes StringTable(const std::vector<std::pair<std::string, std::string>>& entries, bool sorted = true)
{
    std::vector<std::pair<uint32_t, std::string>> hashed;
    for (const auto& [key, text] : entries) {
        hashed.emplace_back(Pallo::HashTextKey(key.c_str()), text);
    }
    return StringTableByHash(std::move(hashed), sorted);
}

// Wraps plain bytes in a container: LZ4 block, Salsa20 under the test key, "01EC" header.
inline Bytes Container(const Bytes& plain, int64_t declaredLength = -1)
{
    std::vector<char> block(LZ4_compressBound(static_cast<int>(plain.size())));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(plain.data()), block.data(),
                                          static_cast<int>(plain.size()), static_cast<int>(block.size()));
    Bytes out = {'0', '1', 'E', 'C', 0, 0, 0, 0};
    const auto declared = static_cast<uint32_t>(declaredLength < 0 ? plain.size() : declaredLength);
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<uint8_t>(declared >> (8 * i));
    }
    out.resize(8 + size);
    const auto key = TestKey();
    const uint8_t nonce[crypto_stream_salsa20_NONCEBYTES] = {};
    crypto_stream_salsa20_xor(out.data() + 8, reinterpret_cast<const uint8_t*>(block.data()), size, nonce, key.data());
    return out;
}

class PublishedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearPublished();
        zq::ByteCipher::SetKey(zq::ByteCipher::KeyUse::Published, TestKey());
    }
    void TearDown() override
    {
        zq::ByteCipher::ClearKey(zq::ByteCipher::KeyUse::Published);
        ClearPublished();
    }
};

} // namespace pallo_test
