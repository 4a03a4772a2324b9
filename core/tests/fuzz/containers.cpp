// Drives the hash map and the tree map with arbitrary operation streams and checks them
// against the standard containers and their own structural invariants.
#include "zq/stdc/hash_map.h"
#include "zq/stdc/map.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>

using zq::fuzz::Check;

// Each operation is 3 bytes: an opcode and a 16-bit key (a small key space makes hits,
// collisions and erasures of present keys common).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quarrostl::hash_map<uint64_t, uint32_t> hash;
    quarrostl::map<uint16_t, uint32_t> tree;
    std::unordered_map<uint64_t, uint32_t> refHash;
    std::map<uint16_t, uint32_t> refTree;

    for (size_t i = 0; i + 3 <= size; i += 3) {
        const uint8_t op = data[i];
        const uint16_t key = uint16_t(data[i + 1] | (data[i + 2] << 8));
        const uint64_t wideKey = (op & 0x80) ? (uint64_t(key) << 40) | key : key;
        switch (op & 7) {
        case 0:
        case 1:
            hash[wideKey] = uint32_t(i);
            refHash[wideKey] = uint32_t(i);
            Check(tree.insert({key, uint32_t(i)}).second == refTree.insert({key, uint32_t(i)}).second);
            break;
        case 2:
            Check(hash.erase(wideKey) == refHash.erase(wideKey));
            Check(tree.erase(key) == refTree.erase(key));
            break;
        case 3: {
            auto it = tree.lower_bound(key);
            auto ref = refTree.lower_bound(key);
            Check((it == tree.end()) == (ref == refTree.end()));
            if (ref != refTree.end()) {
                Check(it->first == ref->first && it->second == ref->second);
                tree.erase(it);
                refTree.erase(ref);
            }
            break;
        }
        case 4: {
            auto it = hash.find(wideKey);
            auto ref = refHash.find(wideKey);
            Check((it == hash.end()) == (ref == refHash.end()));
            if (ref != refHash.end()) {
                Check(it->second == ref->second);
            }
            break;
        }
        case 5:
            if (key % 64 == 0) {
                hash.clear();
                refHash.clear();
                tree.clear();
                refTree.clear();
            }
            break;
        case 6:
            hash.rehash(key % 300 + 2);
            break;
        case 7: {
            quarrostl::map<uint16_t, uint32_t> copy(tree);
            Check(copy == tree && copy.validate());
            break;
        }
        }
        Check(hash.size() == refHash.size() && tree.size() == refTree.size());
    }
    Check(hash.validate() && tree.validate());
    for (const auto& [k, v] : hash) {
        auto ref = refHash.find(k);
        Check(ref != refHash.end() && ref->second == v);
    }
    auto ref = refTree.begin();
    for (const auto& [k, v] : tree) {
        Check(ref->first == k && ref->second == v);
        ++ref;
    }
    return 0;
}
