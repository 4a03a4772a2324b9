// Loading a 50 MB serialization database from memory beside a plain memcpy of the same bytes.
#include "zq/serialization/Database.h"
#include "zq/MemoryStream.h"
#include "zq/future/JobThread.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace zq;
using namespace zq::serialization;

// About 50 MB: many small dynamic objects and struct instances (what layouts and tables
// hold), large float arrays (mesh-like data) and bulk items (texture-like data).
const ByteVector& GetImage()
{
    static const ByteVector image = [] {
        Ref<Database> db(new Database());
        Struct point = db->AddStruct("Point");
        point.AddField("x", reflect::PrimitiveTypeFloat);
        point.AddField("y", reflect::PrimitiveTypeFloat);
        point.AddField("id", reflect::PrimitiveTypeInt32);
        Object root = db->GetRoot();
        const int kObjects = 100000;
        Array objects = db->CreateArray(reflect::PrimitiveTypeReference, kObjects);
        StoreLittleEndian(root.SetField("objects", reflect::PrimitiveTypeArray), objects.GetItem());
        for (int i = 0; i < kObjects; ++i) {
            Object object = db->CreateObject();
            StoreLittleEndian(object.SetField("index", reflect::PrimitiveTypeInt32), int32_t(i));
            StoreLittleEndian(object.SetField("weight", reflect::PrimitiveTypeFloat), float(i) * 0.5f);
            Object p = db->CreateStructObject(point);
            StoreLittleEndian(p.FindField("id"), int32_t(i));
            StoreLittleEndian(object.SetField("point", reflect::PrimitiveTypeReference), p.GetItem());
            StoreLittleEndian(objects.At(i), object.GetItem());
        }
        Array floats = db->CreateArray(reflect::PrimitiveTypeFloat, 5 * 1024 * 1024);
        for (uint32_t i = 0; i < floats.Size(); i += 97) {
            StoreLittleEndian(floats.At(i), float(i));
        }
        StoreLittleEndian(root.SetField("floats", reflect::PrimitiveTypeArray), floats.GetItem());
        std::vector<uint8_t> texture(4 * 1024 * 1024);
        for (size_t i = 0; i < texture.size(); ++i) {
            texture[i] = static_cast<uint8_t>(i * 31);
        }
        for (int i = 0; i < 6; ++i) {
            StoreLittleEndian(root.SetField(("texture" + std::to_string(i)).c_str(), reflect::PrimitiveTypeBulkItem),
                              db->AddBulkItem(texture.data(), static_cast<uint32_t>(texture.size()), false));
        }
        SharedByteBuffer buffer;
        {
            MemoryBufferStream stream(buffer);
            db->Write(&stream, false);
        }
        return *buffer.Get();
    }();
    return image;
}

void BM_LoadDatabase(benchmark::State& state)
{
    // As in the application, whose creation starts the job threads.
    if (!thalo::JobSystem::IsRunning()) {
        thalo::JobSystem::Init(2);
    }
    const ByteVector& image = GetImage();
    const bool verify = state.range(0) != 0;
    for (auto _ : state) {
        Ref<MemoryInputStream> stream(new MemoryInputStream(image.data(), image.size()));
        Ref<Database> db(new Database(stream.Get(), 0, verify));
        if (!db->IsLoaded()) {
            state.SkipWithError("the database did not load");
            break;
        }
        benchmark::DoNotOptimize(db->GetRoot().FindField("floats"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
    state.counters["MB"] = double(image.size()) / 1e6;
}
BENCHMARK(BM_LoadDatabase)->Arg(0)->Arg(1)->ArgName("verify")->Unit(benchmark::kMillisecond);

// The peer: copying the same bytes into a buffer already touched, the physical limit of
// any load from a stream.
void BM_Memcpy(benchmark::State& state)
{
    const ByteVector& image = GetImage();
    ByteVector copy(image.size(), 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The earlier peer: a fresh, zero-filled buffer on every iteration, so each copy also pays
// for the allocation and the page faults.
void BM_MemcpyFreshBuffer(benchmark::State& state)
{
    const ByteVector& image = GetImage();
    for (auto _ : state) {
        ByteVector copy;
        copy.resize(image.size());
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_MemcpyFreshBuffer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return zqbench::RunWithRatios(argc, argv,
                                  {{"BM_LoadDatabase/verify:0", "BM_Memcpy"},
                                   {"BM_LoadDatabase/verify:1", "BM_Memcpy"},
                                   {"BM_LoadDatabase/verify:0", "BM_MemcpyFreshBuffer"},
                                   {"BM_LoadDatabase/verify:1", "BM_MemcpyFreshBuffer"}});
}
