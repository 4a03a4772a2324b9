// The portable core's component registry over the platform component manager, and the reader of
// the SDK's configuration values in the application's property list.
#pragma once

#include "ferro/base/Log.h"

#include <memory>
#include <string>
#include <vector>

namespace Quarro::Ferro::BaseInternal {

class FerroCppComponent
{
public:
    virtual ~FerroCppComponent() = default;
    virtual void setup() {}
    virtual void restore() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void cleanup() {}
    virtual void teardown() {}
};

class FerroCppComponentManager
{
public:
    // Wraps the component for the platform manager (which drives its stages from now on) and
    // keeps it under the id; a second registration under an id replaces the first.
    static void registerComponent(const std::string& componentId, std::shared_ptr<FerroCppComponent> component);
    // Empty when the id is not registered.
    static std::shared_ptr<FerroCppComponent> getComponent(const std::string& componentId);
    // Appends, in ascending id order, every id that starts with the prefix.
    static void getComponentIdList(const std::string& prefix, std::vector<std::string>& ids);

    // Empty (with an error entry) when the component does not implement T.
    template <typename T>
    static std::shared_ptr<T> getComponent(const std::string& componentId)
    {
        std::shared_ptr<FerroCppComponent> component = getComponent(componentId);
        if (!component) {
            return nullptr;
        }
        auto typed = std::dynamic_pointer_cast<T>(component);
        if (!typed) {
            Base::Log::write(Base::Log::Error, "CppComponentManager", "getComponent(%s) : Error casting component",
                             componentId.c_str());
        }
        return typed;
    }
};

// Registers the Base unit's components, in their fixed order: the network client manager, the
// network service. Called once from the application's explicit start-up list, never from a
// static initialiser; a second call does nothing.
void registerBaseComponents();

} // namespace Quarro::Ferro::BaseInternal

namespace Quarro::Ferro::Base {

class FerroCppApplicationConfiguration
{
public:
    // True and value set when the key is at the top level of the property list.
    static bool getConfigValue(const std::string& key, bool& value);
    static bool getConfigValue(const std::string& key, std::string& value);
};

} // namespace Quarro::Ferro::Base
