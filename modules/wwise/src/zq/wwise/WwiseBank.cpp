// The bank asset type: loading on construction, unloading on destruction and re-queueing on replacement.
#include "zq/wwise/WwiseBank.h"

#include "zq/wwise/WwiseSoundManager.h"

#include "zq/script/LuaBinding.h"

#include "wwise/SoundEngine.h"

namespace zq::sound {

namespace {

bool IsLoadedResult(int32_t result)
{
    return result == host::wwise::kSuccess || result == host::wwise::kBankAlreadyLoaded;
}

} // namespace

ZQ_REFLECT_DEFINE_WITH_FACTORY(WwiseBank, "WwiseBank", nullptr)
{
    // Scripts see banks like any asset: compared by identity and printed by type name.
    type.mMetatableBuilder = [](lua_State* state) {
        script::CreateTypeMetatable(state, WwiseBank::StaticType(), script::kValueMetamethods);
    };
    type.SetAssetType(0);
    type.SetAssetLoadPathFunction([](const char* path) -> reflect::Value* { return new WwiseBank(path); });
    type.SetAssetReplaceCallback(
        [](reflect::Value* newAsset, reflect::Value*) { OnBankReplaced(dynamic_cast<WwiseBank*>(newAsset)); });
}

WwiseBank::WwiseBank(StringRange path)
{
    const std::string_view text(path.begin(), path.size());
    const size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    m_Name.assign(name.data(), name.size());
    uint32_t bankId = 0;
    m_Loaded = IsLoadedResult(host::wwise::SoundEngine::LoadBank(m_Name.c_str(), -1, bankId));
}

WwiseBank::~WwiseBank()
{
    // Only a load this bank holds is given back: the sound engine counts loads, and an unload
    // for a bank that never loaded would take away another holder's.
    if (m_Loaded && WwiseSoundManager::IsInitialized()) {
        host::wwise::SoundEngine::UnloadBank(m_Name.c_str());
    }
    m_Loaded = false;
}

void WwiseBank::OnBankReplaced(WwiseBank* bank)
{
    if (bank == nullptr) {
        return;
    }
    if (bank->m_Loaded && WwiseSoundManager::IsInitialized()) {
        host::wwise::SoundEngine::UnloadBank(bank->m_Name.c_str());
    }
    bank->m_Loaded = false;
    if (WwiseSoundManager* manager = WwiseSoundManager::Get()) {
        manager->QueueBankReload(bank->GetHandle());
    }
}

} // namespace zq::sound
