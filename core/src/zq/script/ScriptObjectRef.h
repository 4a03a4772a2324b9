// zq::script::ScriptObjectRef: the script instance table attached to an engine object.
#pragma once

struct lua_State;
struct lua_Handle;

namespace zq::script {

class ScriptClass;

// Lives inside engine objects at their type's script extension offset. Owner thread of the
// script context only.
class ScriptObjectRef
{
public:
    ScriptObjectRef() = default;
    ~ScriptObjectRef() { Reset(); }
    ScriptObjectRef(const ScriptObjectRef&) = delete;
    ScriptObjectRef& operator=(const ScriptObjectRef&) = delete;

    // Creates the instance table of `scriptClass` (releasing an earlier one) and returns its
    // handle.
    lua_Handle* Attach(ScriptClass* scriptClass);
    // Releases the instance; nothing after the script engine has shut down.
    void Reset();
    // Pushes the instance, nil when there is none; returns 1.
    int PushResult(lua_State* state) const;

    ScriptClass* GetClass() const { return mpClass; }
    lua_Handle* GetInstance() const { return mpInstance; }

private:
    ScriptClass* mpClass = nullptr;
    lua_Handle* mpInstance = nullptr;
};

} // namespace zq::script
