#include "ferro/FerroBase.h"

#include "ferro/FerroBaseCore.h"
#include "ferro/FerroLog.h"
#include "foundation/Environment.h"

#include <json/reader.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace Quarro::Ferro {

namespace {

const char* kManagerTitle = "FerroComponentManager";

struct InfoDictionary
{
    std::mutex lock; // guards value, loaded and configuration
    Json::Value value{Json::objectValue};
    bool loaded = false;
    // Read on every log call (for the threshold), so kept decoded; -1 until first asked.
    int configuration = -1;
};

InfoDictionary& info()
{
    static InfoDictionary sInfo;
    return sInfo;
}

std::optional<Json::Value> readJsonObject(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    try {
        if (!Json::parseFromStream(builder, file, &root, &errors) || !root.isObject()) {
            return std::nullopt;
        }
    } catch (const Json::Exception&) { // nesting past the reader's limit
        return std::nullopt;
    }
    return root;
}

} // namespace

void FerroComponentManager::registerComponent(std::shared_ptr<FerroComponent> component, const std::string& componentId)
{
    FerroLog* log = FerroLog::getComponent();
    if (componentId.empty()) {
        log->write(600, kManagerTitle, "Cannot register component without valid componentId");
        return;
    }
    if (!component) {
        log->write(600, kManagerTitle, "Try to register invalid component with id: " + componentId);
        return;
    }
    std::shared_ptr<FerroComponent> replaced;
    Stage stage;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto found = m_components.find(componentId);
        if (found != m_components.end()) {
            replaced = found->second;
            found->second = component;
        } else {
            m_components.emplace(componentId, component);
            m_order.push_back(componentId);
        }
        stage = m_stage;
    }
    log->write(300, kManagerTitle, (replaced ? "Register module(overwrite): " : "Register module: ") + componentId);
    if (stage == Stage::None) {
        return;
    }
    if (replaced) {
        if (stage == Stage::Suspended) {
            replaced->resume();
        }
        if (stage == Stage::Restored || stage == Stage::Suspended) {
            replaced->cleanup();
        }
        replaced->teardown();
    }
    component->setup();
    if (stage == Stage::Restored || stage == Stage::Suspended) {
        component->restore();
    }
    if (stage == Stage::Suspended) {
        component->suspend();
    }
}

std::shared_ptr<FerroComponent> FerroComponentManager::getComponent(const std::string& componentId) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_components.find(componentId);
    return found == m_components.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<FerroComponent>> FerroComponentManager::getComponentList(const std::string& prefix) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<std::shared_ptr<FerroComponent>> list;
    for (const std::string& id : m_order) {
        if (id.compare(0, prefix.size(), prefix) == 0) {
            list.push_back(m_components.at(id));
        }
    }
    return list;
}

std::vector<std::shared_ptr<FerroComponent>> FerroComponentManager::snapshot(bool reverse) const
{
    auto list = getComponentList("");
    if (reverse) {
        std::reverse(list.begin(), list.end());
    }
    return list;
}

#define FERRO_STAGE_RUN(operation, newStage, reverse)                                                                  \
    void FerroComponentManager::operation()                                                                            \
    {                                                                                                                  \
        {                                                                                                              \
            std::lock_guard<std::recursive_mutex> guard(m_lock);                                                       \
            m_stage = newStage;                                                                                        \
        }                                                                                                              \
        for (const auto& component : snapshot(reverse)) {                                                              \
            component->operation();                                                                                    \
        }                                                                                                              \
    }

FERRO_STAGE_RUN(setup, Stage::SetUp, false)
FERRO_STAGE_RUN(restore, Stage::Restored, false)
FERRO_STAGE_RUN(resume, Stage::Restored, false)
FERRO_STAGE_RUN(suspend, Stage::Suspended, true)
FERRO_STAGE_RUN(cleanup, Stage::SetUp, true)
FERRO_STAGE_RUN(teardown, Stage::None, true)
#undef FERRO_STAGE_RUN

FerroComponentManager::Stage FerroComponentManager::stage() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_stage;
}

FerroComponentManager& FerroBase::componentManager()
{
    if (auto core = FerroBaseCore::getInstance()) {
        return core->componentManager();
    }
    // No core until revived: an empty registry that nothing runs.
    static FerroComponentManager sDetached;
    return sDetached;
}

void FerroBase::registerComponent(std::shared_ptr<FerroComponent> component, const std::string& name)
{
    // No active check: the portable core registers its components before the launch.
    if (auto core = FerroBaseCore::getInstance()) {
        core->componentManager().registerComponent(std::move(component), name);
    }
}

std::shared_ptr<FerroComponent> FerroBase::getComponent(const std::string& componentId)
{
    auto core = FerroBaseCore::getInstance();
    FerroBaseCore* active = core ? core->activeValidate() : nullptr;
    return active ? active->componentManager().getComponent(componentId) : nullptr;
}

std::vector<std::shared_ptr<FerroComponent>> FerroBase::getComponentList(const std::string& prefix)
{
    auto core = FerroBaseCore::getInstance();
    FerroBaseCore* active = core ? core->activeValidate() : nullptr;
    return active ? active->componentManager().getComponentList(prefix)
                  : std::vector<std::shared_ptr<FerroComponent>>{};
}

int FerroBase::getConfiguration()
{
    {
        std::lock_guard<std::mutex> guard(info().lock);
        if (info().configuration >= 0) {
            return info().configuration;
        }
    }
    const Json::Value value = objectForInfoDictionaryKey("FerroConfiguration");
    int configuration = 0;
    static const char* kNames[] = {"int", "stage", "live", "custom", "manual"};
    for (int i = 0; i < 5 && value.isString(); ++i) {
        if (value.asString() == kNames[i]) {
            configuration = i + 1;
        }
    }
    std::lock_guard<std::mutex> guard(info().lock);
    info().configuration = configuration;
    return configuration;
}

Json::Value FerroBase::objectForInfoDictionaryKey(const std::string& key)
{
    InfoDictionary& dictionary = info();
    std::lock_guard<std::mutex> guard(dictionary.lock);
    if (!dictionary.loaded) {
        dictionary.loaded = true;
        if (const host::foundation::Environment* environment = host::foundation::Environment::Current()) {
            if (auto root = readJsonObject(environment->GetBundle().GetResourcePath() + "/Info.json")) {
                dictionary.value = std::move(*root);
            }
        }
    }
    return dictionary.value.isMember(key) ? dictionary.value[key] : Json::Value();
}

void FerroBase::setInfoDictionary(const Json::Value& dictionary)
{
    InfoDictionary& target = info();
    std::lock_guard<std::mutex> guard(target.lock);
    target.value = dictionary.isObject() ? dictionary : Json::Value(Json::objectValue);
    target.loaded = true;
    target.configuration = -1;
}

bool FerroBase::loadInfoDictionary(const std::string& path)
{
    auto root = readJsonObject(path);
    if (!root) {
        return false;
    }
    setInfoDictionary(*root);
    return true;
}

} // namespace Quarro::Ferro
