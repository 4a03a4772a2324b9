// A device that only notes what it is asked: the calls in order and the state a test reads back.
#pragma once

#include "zq/vireo/RendererAPI.h"

#include <array>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zq::vireo {

// Every operation of the device list is noted as "Name(arg, arg)" and, for the state a test
// checks, kept in typed form (the last cleared colour, the viewport). Render side writes, any
// thread reads: a mutex guards the notes.
class NullRendererAPI : public RendererAPI
{
public:
#define ZQ_DEVICE_CALL(result, Name, params, args, kind)                                                               \
    result Name params override                                                                                        \
    {                                                                                                                  \
        return Note<result>(#Name, ZQ_NULL_##kind(Name, args), std::forward_as_tuple args);                            \
    }
#define ZQ_DEVICE_COMMAND(Name, params, args, kind)                                                                    \
    void Name params override                                                                                          \
    {                                                                                                                  \
        Note<void>(#Name, ZQ_NULL_##kind(Name, args), std::forward_as_tuple args);                                     \
    }
// A base operation runs first (as real devices call it); its result is the one returned.
#define ZQ_NULL_PURE(Name, args) nullptr
#define ZQ_NULL_BASE(Name, args) [&] { return RendererAPI::Name args; }
#include "zq/vireo/DeviceCommandList.inc"
#undef ZQ_NULL_PURE
#undef ZQ_NULL_BASE

    std::vector<std::string> GetCalls() const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mCalls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mCalls.clear();
    }
    // The colour of the last pass that cleared colour; all -1 before.
    std::array<float, 4> GetClearedColour() const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mClearedColour;
    }

private:
    template <class Result, class Base, class... A>
    Result Note(const char* name, Base base, const std::tuple<A...>& tuple)
    {
        return std::apply([&](const auto&... arguments) { return NoteArguments<Result>(name, base, arguments...); },
                          tuple);
    }
    template <class Result, class Base, class... A>
    Result NoteArguments(const char* name, Base base, const A&... arguments)
    {
        std::ostringstream text;
        text << name << '(';
        [[maybe_unused]] const char* separator = "";
        ((text << separator, Describe(text, arguments), separator = ", "), ...);
        text << ')';
        {
            std::lock_guard<std::mutex> hold(mMutex);
            mCalls.push_back(text.str());
            (Track(arguments), ...);
        }
        if constexpr (std::is_same_v<Base, std::nullptr_t>) {
            return Result();
        } else {
            return base();
        }
    }
    template <class T>
    static void Describe(std::ostream& out, const T& value)
    {
        if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, const char*>) {
            out << (value ? "ptr" : "null");
        } else if constexpr (std::is_same_v<T, const char*>) {
            out << (value ? value : "null");
        } else {
            out << value;
        }
    }
    // Uploaded ranges as "[first, count]"; null means the whole buffer.
    static void Describe(std::ostream& out, const int32_t* range)
    {
        if (range == nullptr) {
            out << "all";
        } else {
            out << '[' << range[0] << ", " << range[1] << ']';
        }
    }
    static void Describe(std::ostream& out, const CompressedBuffer& bytes)
    {
        out << "bytes " << bytes.GetSize();
    }
    static void Describe(std::ostream& out, const RenderFrameBuffer& level)
    {
        out << "fb " << level.mDeviceFrameBuffer << " clear " << level.mClearFlags;
    }
    template <class T>
    void Track(const T&)
    {}
    void Track(const RenderFrameBuffer& level)
    {
        if ((level.mClearFlags & RenderFrameBuffer::kClearColour) != 0) {
            for (int i = 0; i < 4; ++i) {
                mClearedColour[i] = level.mClearColour[i];
            }
        }
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mCalls;
    std::array<float, 4> mClearedColour{-1.0f, -1.0f, -1.0f, -1.0f};
};

} // namespace zq::vireo
