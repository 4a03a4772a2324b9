// The update side's recorder of device commands: one static function per recordable device operation.
#pragma once

#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zq::vireo {

// DeviceCommands::SetViewport(0, 0, w, h) records the call into the recording render queue;
// the render side replays it on the active device when it executes the frame, in recording
// order with every other render command. Update side, between BeginFrame and EndFrame.
class DeviceCommands
{
public:
#define ZQ_DEVICE_COMMAND(Name, params, args, kind)                                                                    \
    static void Name params                                                                                            \
    {                                                                                                                  \
        Record<&RendererAPI::Name> args;                                                                               \
    }
#include "zq/vireo/DeviceCommandList.inc"

private:
    // How a parameter is kept in the record: by value, texts copied into the frame arena (they
    // live until the frame has executed).
    template <class T>
    static std::decay_t<T> Keep(T&& value)
    {
        return std::forward<T>(value);
    }
    static const char* Keep(const char* text)
    {
        if (text == nullptr) {
            return nullptr;
        }
        const size_t length = std::strlen(text) + 1;
        auto* copy = static_cast<char*>(Renderer::AllocFrameScratch(length, 1));
        std::memcpy(copy, text, length);
        return copy;
    }

    template <auto Method, class... A>
    static void Record(A&&... arguments)
    {
        Renderer::EnqueueRenderCommand([kept = std::make_tuple(Keep(std::forward<A>(arguments))...)]() mutable {
            std::apply([](auto&... values) { (RendererAPI::GetActive()->*Method)(values...); }, kept);
        });
    }
};

} // namespace zq::vireo
