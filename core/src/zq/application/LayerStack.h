// The layer stack: the application's layers bottom to top, normal layers below overlays, with the per-frame passes.
#pragma once

#include "zq/RefCounted.h"
#include "zq/application/Event.h"
#include "zq/application/GuardedVector.h"
#include "zq/application/Layer.h"

#include <cstdint>

// Invariants:
// - The overlays are m_FirstOverlay and every layer above it; the overlay boundary is the
//   position of m_FirstOverlay in m_Layers, or the end when it is null or not in the list.
// - Every layer in m_Layers is there once and its m_LayerStack names this stack.
// - The per-frame passes walk m_ActiveLayers, a copy of m_Layers rebuilt only when
//   m_ActiveLayersDirty is set; changes made during a pass take effect in the next pass.
// Used on the frame thread only (the application delivers suspend and resume from the main
// thread while no frame runs). Nothing here is locked.

namespace zq {

using LayerList = GuardedVector<Ref<Layer>>;

// Registered as the reflected type "LayerStack" (base "Value") with its fields, through the static
// registration list, without deriving zq::reflect::Value. Debug-bridge seam: reports changes of
// m_Layers and registers "core.LayerStack" once the bridge takes named objects.
class LayerStack : public IEventListener
{
public:
    LayerStack();
    ~LayerStack() override;
    LayerStack(const LayerStack&) = delete;
    LayerStack& operator=(const LayerStack&) = delete;

    // ---- Changes ----
    // Inserts a normal layer at the overlay boundary.
    void Push(const Ref<Layer>& layer);
    // Removes and returns the top normal layer; null when there is none.
    Ref<Layer> Pop();
    // Appends a layer above all others.
    void PushOverlay(const Ref<Layer>& layer);
    // Inserts a layer at the overlay boundary as the lowest overlay.
    void InsertBottomOverlay(const Ref<Layer>& layer);
    // The reference must be on this stack; otherwise nothing changes.
    void InsertAbove(const Ref<Layer>& reference, const Ref<Layer>& layer);
    // A reference not on this stack puts the layer at the top of the stack.
    void InsertBelow(const Ref<Layer>& reference, const Ref<Layer>& layer);
    // Nothing changes when old is not on this stack or both are the same layer.
    void Replace(const Ref<Layer>& oldLayer, const Ref<Layer>& newLayer);
    // Nothing changes when the layer is not on this stack.
    void Remove(const Ref<Layer>& layer);
    void Remove(Layer* layer);
    // Removes the normal layers; the overlays stay.
    void Clear();

    // ---- Queries ----
    bool Contains(const Layer* layer) const { return layer != nullptr && layer->m_LayerStack == this; }
    Ref<Layer> Find(const Layer* layer);
    void SetSize(int32_t width, int32_t height);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // Visible normal layers; overlays are not counted.
    int32_t GetVisibleLayerCount();
    const std::vector<Ref<Layer>>& GetLayers() const { return m_Layers.Items(); }

    void Refresh() { m_ActiveLayersDirty = true; }
    void ForceRefreshActiveLayers();
    // When set, Prepare and Render go to this layer alone.
    void SetExclusiveLayer(const Ref<Layer>& layer) { m_ExclusiveLayer = layer; }

    // ---- Per-frame passes ----
    // Every layer, bottom to top, visible or not.
    void Prepare(const SceneRendererRef& renderer);
    // The visible layers from the topmost opaque visible layer (or the bottom) upwards.
    void Render(const SceneRendererRef& renderer);
    // Offers the event from the top down to the layers that receive events, until one handles it.
    bool OnEvent(const Event& event) override;
    // From the top down over the visible layers until one consumes the update.
    void Update(const int32_t& milliseconds);

    void DebugDumpLayers() {}

private:
    friend struct LayerReflection;

    size_t OverlayBoundary() const;
    // Index of layer in m_Layers, or m_Layers.size().
    size_t IndexOf(const Layer* layer) const;
    bool IsTopNormalLayer(const Layer* layer) const;
    void Rebuild();
    void Attach(const Ref<Layer>& layer);
    void SendToTop(const Event& event);
    void OfferStackChanged();
    // Debug-bridge seam: kind 0 whole list, 2 added, 3 removed, 4 changed.
    void ReportLayersChanged(int32_t kind, size_t index) { (void)kind, (void)index; }

    LayerList m_Layers;
    Ref<Layer> m_ExclusiveLayer;
    LayerList m_ActiveLayers;
    bool m_ActiveLayersDirty = true;
    Ref<Layer> m_FirstOverlay;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

} // namespace zq
