// zq::sound::WwiseBank: a sound bank as an engine asset, in the sound engine while the asset lives.
#pragma once

#include "zq/StringRange.h"
#include "zq/asset/Asset.h"
#include "zq/stdc/basic_string.h"

namespace zq::sound {

// Made by the asset manager from a bank path; construction and destruction block while the
// sound engine loads or unloads the bank. Each loaded bank holds one load of the sound engine's
// bank, which counts loads, so a bank replaced by a newer asset stays loaded for the newer one.
class WwiseBank : public thalo::Asset
{
public:
    ZQ_REFLECT_CLASS(WwiseBank, thalo::Asset)

    // m_Name is the path after its last "/"; m_Loaded tells whether the sound engine took it.
    explicit WwiseBank(StringRange path);
    ~WwiseBank() override;

    // The asset system's replace hook: the bank leaves the sound engine and its handle joins the
    // sound manager's reload queue. Nothing for null.
    static void OnBankReplaced(WwiseBank* bank);

    String m_Name;
    bool m_Loaded = false;
};

} // namespace zq::sound
