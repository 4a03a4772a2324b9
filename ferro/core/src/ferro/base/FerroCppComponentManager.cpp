#include "ferro/base/FerroCppComponentManager.h"

#include "ferro/FerroBase.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace Quarro::Ferro::BaseInternal {

namespace {

// The platform object that carries a portable component through the platform manager's stages.
class FerroiOSComponentWrapper : public FerroComponent
{
public:
    explicit FerroiOSComponentWrapper(std::shared_ptr<FerroCppComponent> component) : m_component(std::move(component))
    {}
    std::shared_ptr<FerroCppComponent> getComponent() const { return m_component; }
    // Nothing sets the id; the platform manager knows the wrapper by the id it was registered under.
    std::string getComponentId() const override { return m_componentId; }
    void setup() override { m_component->setup(); }
    void restore() override { m_component->restore(); }
    void suspend() override { m_component->suspend(); }
    void resume() override { m_component->resume(); }
    void cleanup() override { m_component->cleanup(); }
    void teardown() override { m_component->teardown(); }

private:
    std::shared_ptr<FerroCppComponent> m_component;
    std::string m_componentId;
};

struct ComponentTable
{
    // Registration runs at start-up, lookups from any thread later; the lock makes a late
    // registration safe too.
    std::mutex lock; // guards wrappers
    std::map<std::string, std::shared_ptr<FerroiOSComponentWrapper>> wrappers;
};

ComponentTable& table()
{
    static auto* sTable = new ComponentTable; // never destroyed: looked up until the process ends
    return *sTable;
}

} // namespace

void FerroCppComponentManager::registerComponent(const std::string& componentId,
                                                 std::shared_ptr<FerroCppComponent> component)
{
    if (!component) {
        return;
    }
    auto wrapper = std::make_shared<FerroiOSComponentWrapper>(std::move(component));
    {
        std::lock_guard<std::mutex> guard(table().lock);
        table().wrappers[componentId] = wrapper;
    }
    // Outside the lock: a late registration runs the component's stages, which may look others up.
    FerroBase::registerComponent(wrapper, componentId);
}

std::shared_ptr<FerroCppComponent> FerroCppComponentManager::getComponent(const std::string& componentId)
{
    std::lock_guard<std::mutex> guard(table().lock);
    auto found = table().wrappers.find(componentId);
    if (found == table().wrappers.end() || !found->second) {
        return nullptr;
    }
    return found->second->getComponent();
}

void FerroCppComponentManager::getComponentIdList(const std::string& prefix, std::vector<std::string>& ids)
{
    FERRO_LOG_ENTRY(Base::Log::All, "FerroCppComponentManager");
    std::lock_guard<std::mutex> guard(table().lock);
    for (const auto& entry : table().wrappers) {
        if (entry.first.compare(0, prefix.size(), prefix) == 0 && entry.first.size() >= prefix.size()) {
            ids.push_back(entry.first);
        }
    }
}

} // namespace Quarro::Ferro::BaseInternal

namespace Quarro::Ferro::Base {

namespace {

bool lookUp(const std::string& key, Json::Value& value)
{
    FERRO_LOG_ENTRY(Log::Verbose, "AppConfig");
    value = FerroBase::objectForInfoDictionaryKey(key);
    if (value.isNull()) {
        Log::write(Log::Error, "AppConfig",
                   "Config value %s can not be retrieved. Please make sure value exists in config file.", key.c_str());
        return false;
    }
    return true;
}

// The platform's boolValue: numbers by their value; strings by a leading "Y", "y", "T", "t" or a
// non-zero digit after optional blanks, signs and zeros.
bool boolValue(const Json::Value& value)
{
    if (value.isBool()) {
        return value.asBool();
    }
    if (value.isNumeric()) {
        return value.asDouble() != 0.0;
    }
    if (value.isString()) {
        const std::string text = value.asString();
        size_t i = text.find_first_not_of(" \t\n");
        if (i == std::string::npos) {
            return false;
        }
        const char c = text[i];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') {
            return true;
        }
        i = text.find_first_not_of("+-0", i);
        return i != std::string::npos && text[i] >= '1' && text[i] <= '9';
    }
    return false;
}

} // namespace

bool FerroCppApplicationConfiguration::getConfigValue(const std::string& key, bool& value)
{
    Json::Value found;
    if (!lookUp(key, found)) {
        return false;
    }
    value = boolValue(found);
    return true;
}

bool FerroCppApplicationConfiguration::getConfigValue(const std::string& key, std::string& value)
{
    Json::Value found;
    if (!lookUp(key, found)) {
        return false;
    }
    // Numbers and Booleans read as their JSON text; callers only read strings here.
    value = found.isString() ? found.asString() : found.toStyledString();
    if (!found.isString() && !value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return true;
}

} // namespace Quarro::Ferro::Base
