// A layer: one unit of drawing and input that covers the screen, kept in the application's layer stack.
#pragma once

#include "zq/RefCounted.h"
#include "zq/application/Event.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>
#include <memory>

namespace m3g {
class Renderer;
}

namespace zq {

class LayerStack;
struct LayerReflection;

// Scene-graph renderer seam: the scene graph's own reference-counted pointer replaces this once
// the scene graph is part of the engine. Layers only pass it on.
using SceneRendererRef = std::shared_ptr<m3g::Renderer>;

// Used on the frame thread. Registered as the reflected type "Layer" (base "Object") with its
// fields, through the static registration list, without deriving zq::reflect::Object. Script
// seam: dispatches to its script event handlers once scripts are bound; until then a layer
// without an override handles nothing.
class Layer : public RefCounted, public IEventListener
{
public:
    // debugName: a string literal or null (shown as "Layer").
    explicit Layer(const char* debugName);
    ~Layer() override = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    virtual void Prepare(const SceneRendererRef& renderer) { (void)renderer; }
    virtual void Render(const SceneRendererRef& renderer) = 0;
    bool OnEvent(const Event& event) override;
    // True when the update was consumed, so the layers below are not updated this frame.
    virtual bool OnUpdate(const int32_t& milliseconds);
    // An opaque visible layer hides every layer below it from rendering.
    virtual bool IsOpaque() const { return false; }
    // Stores the size and sends the layer itself a resize event.
    virtual void SetSize(int32_t width, int32_t height);
    virtual int32_t GetWidth() const { return m_Width; }
    virtual int32_t GetHeight() const { return m_Height; }
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const { return m_Visible; }
    virtual bool ReceivesEvents() const { return m_Visible; }
    // Debug GUI seam: draws the layer's entry in the "Layers" window once the debug GUI exists;
    // returns whether its header is expanded (never, until then).
    virtual bool GetDebugDescription();

    // "<name> (<width>x<height>)", the layer's label in the debug window.
    quarrostl::string GetDebugLabel() const;
    const char* GetDebugName() const { return m_DebugName != nullptr ? m_DebugName : "Layer"; }
    LayerStack* GetLayerStack() const { return m_LayerStack; }
    void RemoveFromLayerStack();

protected:
    bool m_Visible = true;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    const char* m_DebugName;

private:
    friend class LayerStack;
    friend struct LayerReflection;
    LayerStack* m_LayerStack = nullptr;
};

} // namespace zq
