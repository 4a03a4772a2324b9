// The application components' list: registration and the copy a message walks.
#include "zq/ComponentForwarder.h"

void ComponentForwarder::AddComponent(std::shared_ptr<IApplicationComponent> component)
{
    if (component) {
        m_Components.push_back(std::move(component));
    }
}

std::vector<std::shared_ptr<IApplicationComponent>> ComponentForwarder::Snapshot() const
{
    return m_Components;
}
