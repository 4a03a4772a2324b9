// The layer stack's changes, with their expose, insert and remove events, and its per-frame passes.
#include "zq/application/LayerStack.h"

#include "zq/application/LayerEvents.h"
#include "zq/application/NativeTypeRegistration.h"

#include <algorithm>

namespace zq {

LayerStack::LayerStack()
{
    m_Layers.Change().reserve(32);
}

LayerStack::~LayerStack()
{
    Clear();
    m_FirstOverlay = nullptr;
    m_ActiveLayers.Change().clear();
    m_ExclusiveLayer = nullptr;
    for (const Ref<Layer>& layer : m_Layers.Items()) {
        layer->m_LayerStack = nullptr;
    }
    m_Layers.Change().clear();
}

size_t LayerStack::IndexOf(const Layer* layer) const
{
    const std::vector<Ref<Layer>>& layers = m_Layers.Items();
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].Get() == layer) {
            return i;
        }
    }
    return layers.size();
}

size_t LayerStack::OverlayBoundary() const
{
    return m_FirstOverlay ? IndexOf(m_FirstOverlay.Get()) : m_Layers.size();
}

bool LayerStack::IsTopNormalLayer(const Layer* layer) const
{
    const size_t boundary = OverlayBoundary();
    return boundary != 0 && m_Layers[boundary - 1].Get() == layer;
}

void LayerStack::Rebuild()
{
    m_ActiveLayers.Change() = m_Layers.Items();
    m_ActiveLayersDirty = false;
}

void LayerStack::Attach(const Ref<Layer>& layer)
{
    layer->m_LayerStack = this;
    layer->SetSize(m_Width, m_Height);
}

void LayerStack::SendToTop(const Event& event)
{
    if (!m_Layers.empty()) {
        // Held so a layer that removes itself in its handler lives through the call.
        Ref<Layer> top = m_Layers.Items().back();
        top->OnEvent(event);
    }
}

void LayerStack::OfferStackChanged()
{
    OnEvent(LayerStackChangedEvent());
}

// ---- Changes ----

void LayerStack::Push(const Ref<Layer>& layer)
{
    if (!layer) {
        return;
    }
    SendToTop(LayerUnexposeEvent());
    const size_t index = OverlayBoundary();
    std::vector<Ref<Layer>>& layers = m_Layers.Change();
    layers.insert(layers.begin() + static_cast<ptrdiff_t>(index), layer);
    ReportLayersChanged(2, index);
    Attach(layer);
    m_ActiveLayersDirty = true;
    OfferStackChanged();
    layer->OnEvent(LayerInsertEvent());
    SendToTop(LayerExposeEvent());
}

Ref<Layer> LayerStack::Pop()
{
    const size_t boundary = OverlayBoundary();
    if (boundary == 0) {
        OfferStackChanged();
        return nullptr;
    }
    Ref<Layer> top = m_Layers[boundary - 1];
    Remove(top);
    return top;
}

void LayerStack::PushOverlay(const Ref<Layer>& layer)
{
    if (!layer) {
        return;
    }
    SendToTop(LayerUnexposeEvent());
    m_Layers.Change().push_back(layer);
    ReportLayersChanged(2, m_Layers.size() - 1);
    Attach(layer);
    layer->OnEvent(LayerInsertEvent());
    if (!m_FirstOverlay) {
        m_FirstOverlay = layer;
    }
    SendToTop(LayerExposeEvent());
    m_ActiveLayersDirty = true;
}

void LayerStack::InsertBottomOverlay(const Ref<Layer>& layer)
{
    if (!layer) {
        return;
    }
    SendToTop(LayerUnexposeEvent());
    const size_t index = OverlayBoundary();
    std::vector<Ref<Layer>>& layers = m_Layers.Change();
    layers.insert(layers.begin() + static_cast<ptrdiff_t>(index), layer);
    ReportLayersChanged(2, index);
    Attach(layer);
    layer->OnEvent(LayerInsertEvent());
    m_FirstOverlay = layer;
    SendToTop(LayerExposeEvent());
    m_ActiveLayersDirty = true;
}

void LayerStack::InsertAbove(const Ref<Layer>& reference, const Ref<Layer>& layer)
{
    const size_t position = IndexOf(reference.Get());
    if (!layer || position == m_Layers.size()) {
        return;
    }
    if (IsTopNormalLayer(reference.Get())) {
        reference->OnEvent(LayerUnexposeEvent());
    }
    std::vector<Ref<Layer>>& layers = m_Layers.Change();
    layers.insert(layers.begin() + static_cast<ptrdiff_t>(position + 1), layer);
    ReportLayersChanged(2, position + 1);
    Attach(layer);
    layer->OnEvent(LayerInsertEvent());
    if (IsTopNormalLayer(layer.Get())) {
        layer->OnEvent(LayerExposeEvent());
    }
    m_ActiveLayersDirty = true;
    OfferStackChanged();
}

void LayerStack::InsertBelow(const Ref<Layer>& reference, const Ref<Layer>& layer)
{
    if (!layer) {
        return;
    }
    const size_t position = IndexOf(reference.Get());
    std::vector<Ref<Layer>>& layers = m_Layers.Change();
    layers.insert(layers.begin() + static_cast<ptrdiff_t>(position), layer);
    ReportLayersChanged(2, position);
    Attach(layer);
    layer->OnEvent(LayerInsertEvent());
    m_ActiveLayersDirty = true;
    OfferStackChanged();
}

void LayerStack::Replace(const Ref<Layer>& oldLayer, const Ref<Layer>& newLayer)
{
    if (oldLayer == newLayer || !newLayer) {
        return;
    }
    const size_t position = IndexOf(oldLayer.Get());
    if (position == m_Layers.size()) {
        return;
    }
    // Held: the caller's reference may be the very entry that is replaced.
    const Ref<Layer> previous = oldLayer;
    const Ref<Layer> next = newLayer;
    if (m_FirstOverlay == previous) {
        m_FirstOverlay = next;
    }
    if (IsTopNormalLayer(previous.Get())) {
        previous->OnEvent(LayerUnexposeEvent());
    }
    previous->OnEvent(LayerRemoveEvent());
    previous->m_LayerStack = nullptr;
    for (Ref<Layer>& entry : m_Layers.Change()) {
        if (entry == previous) {
            entry = next;
        }
    }
    ReportLayersChanged(4, position);
    Attach(next);
    next->OnEvent(LayerInsertEvent());
    if (IsTopNormalLayer(next.Get())) {
        next->OnEvent(LayerExposeEvent());
    }
    m_ActiveLayersDirty = true;
    OfferStackChanged();
}

void LayerStack::Remove(const Ref<Layer>& layer)
{
    const size_t position = IndexOf(layer.Get());
    if (!layer || position == m_Layers.size()) {
        return;
    }
    // Held: the caller's reference may be the very entry that is erased.
    const Ref<Layer> removed = layer;
    if (m_FirstOverlay == removed) {
        m_FirstOverlay = position + 1 < m_Layers.size() ? m_Layers[position + 1] : nullptr;
    }
    bool expose = false;
    if (IsTopNormalLayer(removed.Get())) {
        removed->OnEvent(LayerUnexposeEvent());
        expose = true;
    }
    removed->OnEvent(LayerRemoveEvent());
    removed->m_LayerStack = nullptr;
    // The handlers above may have changed the stack; erase the entry where it is now.
    const size_t index = IndexOf(removed.Get());
    if (index != m_Layers.size()) {
        std::vector<Ref<Layer>>& layers = m_Layers.Change();
        layers.erase(layers.begin() + static_cast<ptrdiff_t>(index));
        ReportLayersChanged(3, index);
    }
    if (expose) {
        SendToTop(LayerExposeEvent());
    }
    m_ActiveLayersDirty = true;
    OfferStackChanged();
}

void LayerStack::Remove(Layer* layer)
{
    Remove(Find(layer));
}

void LayerStack::Clear()
{
    SendToTop(LayerUnexposeEvent());
    const size_t boundary = OverlayBoundary();
    std::vector<Ref<Layer>> normal(m_Layers.Items().begin(),
                                   m_Layers.Items().begin() + static_cast<ptrdiff_t>(boundary));
    const LayerRemoveEvent event;
    for (const Ref<Layer>& layer : normal) {
        layer->OnEvent(event);
        layer->m_LayerStack = nullptr;
    }
    std::vector<Ref<Layer>>& layers = m_Layers.Change();
    layers.erase(std::remove_if(layers.begin(), layers.end(),
                                [&normal](const Ref<Layer>& layer) {
                                    return std::find(normal.begin(), normal.end(), layer) != normal.end();
                                }),
                 layers.end());
    ReportLayersChanged(0, 0);
    m_ActiveLayersDirty = true;
}

// ---- Queries ----

Ref<Layer> LayerStack::Find(const Layer* layer)
{
    m_Layers.Detach();
    const size_t index = IndexOf(layer);
    return index != m_Layers.size() ? m_Layers[index] : nullptr;
}

void LayerStack::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    if (m_ActiveLayersDirty) {
        Rebuild();
    }
    const LayerResizeEvent event(width, height);
    LayerList::IterationGuard guard(m_ActiveLayers);
    for (size_t i = guard.size(); i-- > 0;) {
        Layer& layer = *guard[i];
        layer.SetSize(width, height);
        if (layer.ReceivesEvents() && layer.OnEvent(event)) {
            return;
        }
    }
}

int32_t LayerStack::GetVisibleLayerCount()
{
    m_Layers.Detach();
    const size_t boundary = OverlayBoundary();
    int32_t count = 0;
    for (size_t i = 0; i < boundary; ++i) {
        count += m_Layers[i]->IsVisible() ? 1 : 0;
    }
    return count;
}

void LayerStack::ForceRefreshActiveLayers()
{
    m_ActiveLayersDirty = true;
    Rebuild();
}

// ---- Per-frame passes ----

void LayerStack::Prepare(const SceneRendererRef& renderer)
{
    if (m_ExclusiveLayer) {
        m_ExclusiveLayer->Prepare(renderer);
        return;
    }
    if (m_ActiveLayersDirty) {
        Rebuild();
    }
    LayerList::IterationGuard guard(m_ActiveLayers);
    for (const Ref<Layer>& layer : guard) {
        layer->Prepare(renderer);
    }
}

void LayerStack::Render(const SceneRendererRef& renderer)
{
    if (m_ExclusiveLayer) {
        m_ExclusiveLayer->Render(renderer);
        return;
    }
    if (m_ActiveLayersDirty) {
        Rebuild();
    }
    LayerList::IterationGuard guard(m_ActiveLayers);
    if (guard.size() == 0) {
        return;
    }
    size_t start = 0;
    for (size_t i = guard.size(); i-- > 0;) {
        if (guard[i]->IsOpaque() && guard[i]->IsVisible()) {
            start = i;
            break;
        }
    }
    for (size_t i = start; i < guard.size(); ++i) {
        if (guard[i]->IsVisible()) {
            guard[i]->Render(renderer);
        }
    }
}

bool LayerStack::OnEvent(const Event& event)
{
    if (m_ActiveLayersDirty) {
        Rebuild();
    }
    LayerList::IterationGuard guard(m_ActiveLayers);
    for (size_t i = guard.size(); i-- > 0;) {
        if (guard[i]->ReceivesEvents() && guard[i]->OnEvent(event)) {
            return true;
        }
    }
    return false;
}

void LayerStack::Update(const int32_t& milliseconds)
{
    if (m_ActiveLayersDirty) {
        Rebuild();
    }
    {
        LayerList::IterationGuard guard(m_ActiveLayers);
        for (size_t i = guard.size(); i-- > 0;) {
            if (guard[i]->IsVisible() && guard[i]->OnUpdate(milliseconds)) {
                break;
            }
        }
    }
    // Debug GUI seam: the "Layers" window lists every layer's GetDebugDescription here.
}

// ---- Reflected types ----

struct LayerReflection
{
    static reflect::Type* LayerType()
    {
        return detail::BuildNativeType<Layer>("Layer", reflect::Object::StaticType(), 0, [](reflect::Type& type) {
            ZQ_NATIVE_FIELD(Layer, m_DebugName, "DebugName");
            ZQ_NATIVE_FIELD(Layer, m_Width, "Width");
            ZQ_NATIVE_FIELD(Layer, m_Height, "Height");
        });
    }

    static reflect::Type* LayerStackType()
    {
        return detail::BuildNativeType<LayerStack>(
            "LayerStack", reflect::Value::StaticType(), 0, [](reflect::Type& type) {
                ZQ_NATIVE_FIELD(LayerStack, m_Width, "Width");
                ZQ_NATIVE_FIELD(LayerStack, m_Height, "Height");
                // A list of layer references, described by its kind alone.
                type.AddField(reflect::FieldInfo("m_Layers", "Layers", reflect::PrimitiveTypeReference, 0,
                                                 LayersOffset(), nullptr));
            });
    }

    // clang-format off
    static int32_t LayersOffset()
    {
        _Pragma("GCC diagnostic push")
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
        return static_cast<int32_t>(offsetof(LayerStack, m_Layers));
        _Pragma("GCC diagnostic pop")
    }
    // clang-format on
};

namespace {
detail::NativeTypeRegistration<Layer, &LayerReflection::LayerType> sLayerRegistration;
detail::NativeTypeRegistration<LayerStack, &LayerReflection::LayerStackType> sLayerStackRegistration;
} // namespace

} // namespace zq
