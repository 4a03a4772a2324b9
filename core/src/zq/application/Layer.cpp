// The layer base: size, visibility and the default event and update handling.
#include "zq/application/Layer.h"

#include "zq/Format.h"
#include "zq/application/LayerEvents.h"
#include "zq/application/LayerStack.h"

namespace zq {

Layer::Layer(const char* debugName) : m_DebugName(debugName) {}

bool Layer::OnEvent(const Event& event)
{
    (void)event;
    return false;
}

bool Layer::OnUpdate(const int32_t& milliseconds)
{
    (void)milliseconds;
    return false;
}

void Layer::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    OnEvent(LayerResizeEvent(width, height));
}

void Layer::SetVisible(bool visible)
{
    if (m_Visible == visible) {
        return;
    }
    m_Visible = visible;
    if (m_LayerStack != nullptr) {
        m_LayerStack->Refresh();
    }
    // Reflection seam: the property change of m_Visible is reported to observers here.
}

bool Layer::GetDebugDescription()
{
    return false;
}

quarrostl::string Layer::GetDebugLabel() const
{
    quarrostl::string label = Format("{0} ({1}x{2})", GetDebugName(), m_Width, m_Height);
    // The window's label buffer holds 128 bytes with the terminator.
    return label.size() < 128 ? label : quarrostl::string();
}

void Layer::RemoveFromLayerStack()
{
    if (m_LayerStack != nullptr) {
        m_LayerStack->Remove(this);
    }
}

} // namespace zq
