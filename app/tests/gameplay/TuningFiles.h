// Test helpers: tuning category and single files written by slot into the published tree.
#pragma once

#include "core_plus/PublishedTree.h"
#include "gameplay/managers/TuningManager.h"

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pallo_test {

inline flatbuffers::voffset_t Slot(int k)
{
    return static_cast<flatbuffers::voffset_t>(4 + 2 * k);
}

// A holder whose records the caller builds with the generated builders.
template <class MakeRecords>
Bytes RecordsFile(const Pallo::TuningCategoryRow& row, MakeRecords makeRecords)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    const std::vector<flatbuffers::Offset<flatbuffers::Table>> records = makeRecords(builder);
    const auto vector = builder.CreateVector(records);
    const auto start = builder.StartTable();
    builder.AddOffset(Slot(row.mEntriesSlot), vector);
    builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

// A holder with one record per id at the row's slots; a missing id leaves the field out.
inline Bytes CategoryFile(const Pallo::TuningCategoryRow& row, const std::vector<std::optional<uint64_t>>& ids)
{
    return RecordsFile(row, [&](flatbuffers::FlatBufferBuilder& builder) {
        std::vector<flatbuffers::Offset<flatbuffers::Table>> records;
        for (const auto& id : ids) {
            const auto start = builder.StartTable();
            if (id && row.mIdBits == 32) {
                builder.AddElement<uint32_t>(Slot(row.mIdSlot), static_cast<uint32_t>(*id), 0);
            } else if (id) {
                builder.AddElement<uint64_t>(Slot(row.mIdSlot), *id, 0);
            }
            records.push_back(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
        }
        return records;
    });
}

template <class T>
flatbuffers::Offset<flatbuffers::Table> AsTable(flatbuffers::Offset<T> offset)
{
    return flatbuffers::Offset<flatbuffers::Table>(offset.o);
}

// A single file built by make(builder), which returns the root offset.
template <class Make>
Bytes SingleFile(Make make)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    builder.Finish(make(builder));
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

// A root table with no fields: enough for any single tuning file.
inline Bytes EmptyTableFile()
{
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto start = builder.StartTable();
    builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

inline void WriteTuning(const std::string& relativePath, const Bytes& bytes)
{
    WritePublished("/published/flatbuffers/" + relativePath, bytes);
}

inline void WriteCategoryFile(Pallo::TuningCategory category, const std::string& name,
                              const std::vector<std::optional<uint64_t>>& ids)
{
    const Pallo::TuningCategoryRow& row = Pallo::GetTuningCategoryRow(category);
    WriteTuning(std::string(row.mFolder) + "/" + name, CategoryFile(row, ids));
}

inline Pallo::Schema::TuningId Id(uint64_t value)
{
    return static_cast<Pallo::Schema::TuningId>(value);
}

// Writes "<folder>/a.bin" of the category with records the caller builds.
template <class MakeRecords>
void WriteRecords(Pallo::TuningCategory category, MakeRecords make)
{
    const auto& row = Pallo::GetTuningCategoryRow(category);
    WriteTuning(std::string(row.mFolder) + "/a.bin", RecordsFile(row, make));
}

// Each test starts from an empty published tree and no manager, and leaves none behind.
class TuningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearPublished();
        Pallo::TuningManager::Destroy();
    }
    void TearDown() override { Pallo::TuningManager::Destroy(); }

    const Pallo::TuningManager& Load(uint32_t mode = 1)
    {
        Pallo::TuningManager::CreateOrReload(mode);
        return *Pallo::TuningManager::GetInstance();
    }
};

} // namespace pallo_test
