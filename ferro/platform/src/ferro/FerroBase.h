// The SDK's entry class: the platform component manager with its stages, the application's
// information dictionary (the SDK's configuration values) and the SDK configuration.
#pragma once

#include <json/value.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quarro::Ferro {

// A platform component. The stage operations default to nothing.
class FerroComponent
{
public:
    virtual ~FerroComponent() = default;
    virtual std::string getComponentId() const = 0;
    virtual void setup() {}
    virtual void restore() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void cleanup() {}
    virtual void teardown() {}
};

class FerroComponentManager
{
public:
    enum class Stage
    {
        None,
        SetUp,
        Restored,
        Suspended
    };

    // An empty id is refused (level 600). A component registered after the manager started is
    // brought to the current stage at once; one it replaces is taken down first.
    void registerComponent(std::shared_ptr<FerroComponent> component, const std::string& componentId);
    std::shared_ptr<FerroComponent> getComponent(const std::string& componentId) const;
    // Registration order.
    std::vector<std::shared_ptr<FerroComponent>> getComponentList(const std::string& prefix) const;

    // setup, restore and resume in registration order; suspend, cleanup and teardown in reverse.
    void setup();
    void restore();
    void suspend();
    void resume();
    void cleanup();
    void teardown();

    Stage stage() const;

private:
    std::vector<std::shared_ptr<FerroComponent>> snapshot(bool reverse) const;

    // Guards the table and the stage; stage calls run outside it, so components may look others up.
    mutable std::recursive_mutex m_lock;
    std::vector<std::string> m_order;
    std::map<std::string, std::shared_ptr<FerroComponent>> m_components;
    Stage m_stage = Stage::None;
};

class FerroBase
{
public:
    static FerroComponentManager& componentManager();
    static void registerComponent(std::shared_ptr<FerroComponent> component, const std::string& name);
    static std::shared_ptr<FerroComponent> getComponent(const std::string& componentId);
    static std::vector<std::shared_ptr<FerroComponent>> getComponentList(const std::string& prefix);

    // 1 "int", 2 "stage", 3 "live", 4 "custom", 5 "manual", 0 when "FerroConfiguration" is absent
    // or names none of them.
    static int getConfiguration();

    // A top-level value of the application's property list; null when absent. The list is the
    // JSON file "Info.json" in the host bundle's resource folder, read on first use.
    static Json::Value objectForInfoDictionaryKey(const std::string& key);
    // Replaces the property list (tests, and hosts that keep it elsewhere).
    static void setInfoDictionary(const Json::Value& dictionary);
    // Reads a JSON property list file; false (and the old list kept) when it is not a JSON object.
    static bool loadInfoDictionary(const std::string& path);
};

} // namespace Quarro::Ferro
