// The keychain: generic-password items, one byte blob per (access group, identifier). The host
// keeps them in one file, mode 0600, in a folder of mode 0700 ("Library/Keychains" under the
// per-user data folder), rewritten whole through a temporary file and a rename, so a crash
// leaves the previous file. Statuses are the platform's: 0 success, -25300 not found,
// -25299 duplicate, -36 input/output failure, -26275 damaged store file. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::keychain {

inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusItemNotFound = -25300;
inline constexpr int kStatusDuplicateItem = -25299;
inline constexpr int kStatusIO = -36;
inline constexpr int kStatusDecode = -26275;

using Bytes = std::vector<uint8_t>;

// An empty access group is the default group.
struct ItemQuery
{
    std::string accessGroup;
    std::string identifier;
};

int ItemExists(const ItemQuery& query);
int ItemAdd(const ItemQuery& query, const Bytes& data);
int ItemUpdate(const ItemQuery& query, const Bytes& data);
int ItemCopy(const ItemQuery& query, Bytes* data);
int ItemDelete(const ItemQuery& query);

// The folder that holds the store file: by default the current environment's data folder (else
// the default data folder) + "/Library/Keychains". Tests point it elsewhere; empty restores it.
void SetStoreFolder(const std::string& folder);
std::string GetStoreFolder();
inline constexpr const char* kStoreFileName = "keychain.db";

// The store file's bytes: "QKC1", a 32-bit item count, then per item the access group, the
// identifier and the data, each a 32-bit little-endian length and its bytes. Parse refuses
// damaged or truncated bytes (false) and bounds the item count by the bytes present.
struct Item
{
    std::string accessGroup;
    std::string identifier;
    Bytes data;
};
Bytes EncodeItems(const std::vector<Item>& items);
bool DecodeItems(const uint8_t* bytes, size_t size, std::vector<Item>* items);

} // namespace host::keychain
