// Tests for Euler conversions and compressed-quaternion decoding, with GLM as the reference.
#include "zq/math/Quat.h"

#include "GlmOracle.h"
#include "zq/math/Trig.h"

#include <glm/gtx/euler_angles.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zq::math {
namespace {

using test::FromGlm;
using test::ToGlm;

// q and -q are the same rotation.
void ExpectSameRotation(const Quat& a, const Quat& b, float tolerance)
{
    const float sign = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, tolerance);
    EXPECT_NEAR(a.y, sign * b.y, tolerance);
    EXPECT_NEAR(a.z, sign * b.z, tolerance);
    EXPECT_NEAR(a.w, sign * b.w, tolerance);
}

TEST(MathQuat, HamiltonProductAndMatrixMatchGlm)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        const glm::quat ga = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
        const glm::quat gb = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
        const Quat product = FromGlm(ga) * FromGlm(gb);
        const glm::quat expected = ga * gb;
        EXPECT_NEAR(product.x, expected.x, 1e-6f);
        EXPECT_NEAR(product.y, expected.y, 1e-6f);
        EXPECT_NEAR(product.z, expected.z, 1e-6f);
        EXPECT_NEAR(product.w, expected.w, 1e-6f);

        const Matrix3 m = FromGlm(ga).ToMatrix3();
        const glm::mat3 gm = glm::mat3_cast(ga);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                ASSERT_NEAR(m(r, c), gm[c][r], 1e-6f);
    }
}

TEST(MathQuat, FromEulerAnglesTurnsByTheNegatedAnglesInYxzOrder)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    for (int i = 0; i < 500; ++i) {
        const float e0 = angle(rng), e1 = angle(rng), e2 = angle(rng);
        const glm::quat expected = glm::angleAxis(-e0, glm::vec3(0, 1, 0)) * glm::angleAxis(-e1, glm::vec3(1, 0, 0)) *
                                   glm::angleAxis(-e2, glm::vec3(0, 0, 1));
        const Quat q = Quat::FromEulerAngles(e0, e1, e2);
        // Same sign too: the construction is deterministic, not just the same rotation.
        EXPECT_NEAR(q.x, expected.x, 3e-6f);
        EXPECT_NEAR(q.y, expected.y, 3e-6f);
        EXPECT_NEAR(q.z, expected.z, 3e-6f);
        EXPECT_NEAR(q.w, expected.w, 3e-6f);
    }
    EXPECT_EQ(Quat::FromEulerAngles(0, 0, 0), Quat::Identity());
}

TEST(MathQuat, EulerRoundTripAwayFromThePoles)
{
    // FromEulerAngles(e0, e1, e2) is Ry(-e0) Rx(-e1) Rz(-e2), so ToEulerAngles gives
    // back (-e1, -e0, -e2) while |e1| stays clear of pi/2.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pitch(-1.45f, 1.45f);
    std::uniform_real_distribution<float> turn(-3.1f, 3.1f);
    for (int i = 0; i < 500; ++i) {
        const float e0 = turn(rng), e1 = pitch(rng), e2 = turn(rng);
        const Vector4 angles = Quat::ToEulerAngles(Quat::FromEulerAngles(e0, e1, e2));
        EXPECT_NEAR(angles.x, -e1, 2e-4f);
        EXPECT_NEAR(angles.y, -e0, 2e-4f);
        EXPECT_NEAR(angles.z, -e2, 2e-4f);
        EXPECT_EQ(angles.w, 1.0f);
    }
}

TEST(MathQuat, ToEulerAnglesOfIdentityIsZero)
{
    const Vector4 angles = Quat::ToEulerAngles(Quat::Identity());
    EXPECT_EQ(angles.x, 0.0f);
    EXPECT_EQ(angles.y, 0.0f);
    EXPECT_EQ(angles.z, 0.0f);
    EXPECT_EQ(angles.w, 1.0f);
}

TEST(MathQuat, ToEulerAnglesNearThePolesPutsTheTurnIntoY)
{
    // Rx contributes R12 = -sin(theta); Ry in front leaves row 1 alone.
    const float theta = -std::asin(0.9995f);
    for (float yaw : {0.0f, 0.7f, -2.5f}) {
        for (float sign : {1.0f, -1.0f}) {
            const glm::quat gq =
                glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(sign * theta, glm::vec3(1, 0, 0));
            const glm::mat3 r = glm::mat3_cast(gq);
            ASSERT_NEAR(r[2][1], sign * 0.9995f, 1e-5f);
            const Vector4 angles = Quat::ToEulerAngles(FromGlm(gq));
            EXPECT_FLOAT_EQ(angles.x, -sign * kHalfPi);
            const float expectedY = sign > 0 ? std::atan2(-r[1][0], r[0][0]) : std::atan2(r[1][0], r[0][0]);
            EXPECT_NEAR(angles.y, expectedY, 1e-5f);
            EXPECT_EQ(angles.z, 0.0f);
        }
    }
}

TEST(MathQuat, Matrix3ToEulerAnglesInvertsGlmYxzComposition)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pitch(-1.5f, 1.5f);
    std::uniform_real_distribution<float> turn(-3.1f, 3.1f);
    for (int i = 0; i < 500; ++i) {
        const float x = pitch(rng), y = turn(rng), z = turn(rng);
        const glm::mat3 r(glm::eulerAngleYXZ(y, x, z)); // Ry(y) * Rx(x) * Rz(z)
        const Vector4 angles = Matrix3::ToEulerAngles(FromGlm(r));
        EXPECT_NEAR(angles.x, x, 2e-4f);
        EXPECT_NEAR(angles.y, y, 2e-4f);
        EXPECT_NEAR(angles.z, z, 2e-4f);
    }
}

TEST(MathQuat, DecodeSmallestThree32DocumentedWord)
{
    const Quat q = Quat::DecodeSmallestThree32(0xC0000000u + (511u | 511u << 10 | 511u << 20));
    EXPECT_NEAR(q.x, -0.000691f, 1e-6f);
    EXPECT_NEAR(q.y, -0.000691f, 1e-6f);
    EXPECT_NEAR(q.z, -0.000691f, 1e-6f);
    EXPECT_NEAR(q.w, 0.9999993f, 1e-7f);
    // The ends of the range are -1/sqrt2 and +1/sqrt2.
    const Quat ends = Quat::DecodeSmallestThree32(0u | 1023u << 10 | 0u << 20);
    EXPECT_FLOAT_EQ(ends.y, -0.70710677f);
    EXPECT_NEAR(ends.z, 0.70710677f, 1e-6f);
    EXPECT_FLOAT_EQ(ends.w, -0.70710677f);
}

TEST(MathQuat, DecodeOfCorruptWordsNeverYieldsNan)
{
    const Quat q32 = Quat::DecodeSmallestThree32(0xFFFFFFFFu);
    EXPECT_EQ(q32.w, 0.0f);
    const Quat q48 = Quat::DecodeSmallestThree48(0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(q48.w, 0.0f);
    EXPECT_FALSE(std::isnan(q48.x));
}

// Encoders written from the format description, to round-trip through the decoders.
struct Encoded
{
    unsigned index;
    int values[3];
};

Encoded EncodeSmallestThree(const Quat& in, int maxValue)
{
    const float lanes[4] = {in.x, in.y, in.z, in.w};
    unsigned largest = 0;
    for (unsigned i = 1; i < 4; ++i)
        if (std::fabs(lanes[i]) > std::fabs(lanes[largest]))
            largest = i;
    const float sign = lanes[largest] < 0.0f ? -1.0f : 1.0f; // decoders rebuild it positive
    Encoded e{largest, {}};
    for (unsigned i = 0, n = 0; i < 4; ++i) {
        if (i == largest)
            continue;
        const float v = sign * lanes[i];
        e.values[n++] = static_cast<int>(std::lround((v + 0.70710677f) / (1.41421354f / maxValue)));
    }
    return e;
}

TEST(MathQuat, SmallestThreeRoundTripsWithinQuantisation)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        const glm::quat g = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
        const Quat q = FromGlm(g);

        const Encoded e10 = EncodeSmallestThree(q, 1023);
        const uint32_t word =
            uint32_t(e10.values[0]) | uint32_t(e10.values[1]) << 10 | uint32_t(e10.values[2]) << 20 | e10.index << 30;
        // Half a step is 6.9e-4 per component; the rebuilt one (at least 0.5) can gather
        // the three stored errors, so up to about three half steps.
        ExpectSameRotation(Quat::DecodeSmallestThree32(word), q, 2.2e-3f);

        const Encoded e15 = EncodeSmallestThree(q, 32767);
        const uint16_t w0 = uint16_t(e15.values[0] | ((e15.index >> 1) << 15));
        const uint16_t w1 = uint16_t(e15.values[1] | ((e15.index & 1) << 15));
        const uint16_t w2 = uint16_t(e15.values[2] | 0x8000); // unused bit set: must be ignored
        ExpectSameRotation(Quat::DecodeSmallestThree48(w0, w1, w2), q, 7e-5f);
    }
}

} // namespace
} // namespace zq::math
