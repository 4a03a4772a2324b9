// Vertex stream conversion of 1e6 positions beside meshoptimizer's quantisation and a plain memcpy of the same bytes.
#include "zq/vireo/VertexConversion.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace zq::vireo;

constexpr int32_t kVertices = 1000000;

const std::vector<float>& Positions()
{
    static const std::vector<float> positions = [] {
        std::vector<float> p(size_t(kVertices) * 3);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (float& v : p) {
            v = unit(random);
        }
        return p;
    }();
    return positions;
}

VertexDeclaration* OneStream(VertexStreamElementType type, int32_t packing)
{
    VertexStream s;
    s.mUsage = int32_t(VertexStreamUsage::Position);
    s.mElementType = int32_t(type);
    s.mElementCount = 3;
    s.mScaleBiasIndex = packing;
    return VertexDeclaration::Get(&s, 1, 0);
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * 12);
}

void BM_OursF32ToS16Normalize(benchmark::State& state)
{
    const std::vector<float>& in = Positions();
    std::vector<int16_t> out(in.size());
    for (auto _ : state) {
        ConvertVertexStreams(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(in.data()),
                             kVertices, 3, 6, 12, nullptr, nullptr, int32_t(VertexStreamElementType::S16),
                             int32_t(VertexStreamElementType::F32), -1, -2);
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

void BM_MeshoptSnorm16(benchmark::State& state)
{
    const std::vector<float>& in = Positions();
    std::vector<int16_t> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            out[i] = int16_t(meshopt_quantizeSnorm(in[i], 16));
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

// Ours derives the entry (bounds pass) and encodes; meshoptimizer's peer does the same two passes.
void BM_OursF32ToU16ScaleBiasDerived(benchmark::State& state)
{
    const std::vector<float>& in = Positions();
    VertexDeclaration* src = OneStream(VertexStreamElementType::F32, -2);
    VertexDeclaration* dst = OneStream(VertexStreamElementType::U16, 0);
    // Three U16 components in a vertex padded to 8 bytes.
    std::vector<uint16_t> out(size_t(kVertices) * size_t(dst->GetStride()) / 2);
    ScaleBias table[1];
    for (auto _ : state) {
        CopyVertexStream(reinterpret_cast<uint8_t*>(out.data()), dst, dst->GetStream(0), table,
                         reinterpret_cast<const uint8_t*>(in.data()), src, src->GetStream(0), nullptr, 0, 0, kVertices);
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

void BM_MeshoptUnorm16WithBounds(benchmark::State& state)
{
    const std::vector<float>& in = Positions();
    std::vector<uint16_t> out(in.size());
    for (auto _ : state) {
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
        float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (size_t i = 0; i < in.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], in[i]);
            hi[i % 3] = std::max(hi[i % 3], in[i]);
        }
        for (size_t i = 0; i < in.size(); ++i) {
            const size_t c = i % 3;
            out[i] = uint16_t(meshopt_quantizeUnorm((in[i] - lo[c]) / (hi[c] - lo[c]), 16));
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

// Our element types have no half float; this is the peer's figure for the F16 target.
void BM_MeshoptHalf(benchmark::State& state)
{
    const std::vector<float>& in = Positions();
    std::vector<uint16_t> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            out[i] = meshopt_quantizeHalf(in[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    const std::vector<float>& in = Positions();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

BENCHMARK(BM_OursF32ToS16Normalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptSnorm16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursF32ToU16ScaleBiasDerived)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptUnorm16WithBounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
