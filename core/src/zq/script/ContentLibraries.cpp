// Content-safe io, os, package and file loading over the virtual file system.
#include "zq/script/ContentLibraries.h"

#include "zq/MemoryMap.h"
#include "zq/VFS.h"
#include "zq/lua/lauxlib.h"
#include "zq/lua/lua.h"

#include <algorithm>
#include <cstring>

namespace zq::script {

namespace {

constexpr const char* kFileMetatable = "zq.ContentFile";

// A read-only file: the mapped bytes (one reference held) and the read position.
struct ContentFile
{
    MemoryMap* mpMap = nullptr;
    size_t mPosition = 0;
};

Ref<MemoryMap> MapDataFile(const char* path)
{
    String virtualPath;
    VFS* vfs = VFS::Get();
    if (!vfs || !VFS::MakeDataPath(path, virtualPath)) {
        return {};
    }
    Ref<MemoryMap> map = vfs->MapFile(virtualPath, 0, 0);
    if (!map || (map->IsEmpty() && map->GetLength() != 0)) {
        return {};
    }
    return map;
}

ContentFile* CheckFile(lua_State* state)
{
    auto* file = static_cast<ContentFile*>(luaL_checkudata(state, 1, kFileMetatable));
    if (!file->mpMap) {
        luaL_error(state, "attempt to use a closed file");
    }
    return file;
}

const char* Bytes(const ContentFile* file)
{
    return static_cast<const char*>(file->mpMap->GetData());
}

size_t Remaining(const ContentFile* file)
{
    return static_cast<size_t>(file->mpMap->GetLength()) - file->mPosition;
}

// Pushes one read result for format `arg`; false when nothing was read (end of file).
bool ReadOne(lua_State* state, ContentFile* file, int arg)
{
    if (lua_type(state, arg) == LUA_TNUMBER) {
        const lua_Integer count = luaL_checkinteger(state, arg);
        const size_t take = count < 0 ? 0 : std::min(static_cast<size_t>(count), Remaining(file));
        if (take == 0 && (count > 0 || Remaining(file) == 0)) {
            return false;
        }
        lua_pushlstring(state, Bytes(file) + file->mPosition, take);
        file->mPosition += take;
        return true;
    }
    const char* format = luaL_checkstring(state, arg);
    if (*format == '*') {
        ++format;
    }
    switch (*format) {
    case 'a':
        lua_pushlstring(state, Bytes(file) + file->mPosition, Remaining(file));
        file->mPosition += Remaining(file);
        return true;
    case 'l':
    case 'L': {
        if (Remaining(file) == 0) {
            return false;
        }
        const char* start = Bytes(file) + file->mPosition;
        const void* newline = std::memchr(start, '\n', Remaining(file));
        const size_t lineLength =
            newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : Remaining(file);
        const bool keep = *format == 'L' && newline;
        lua_pushlstring(state, start, lineLength + (keep ? 1 : 0));
        file->mPosition += lineLength + (newline ? 1 : 0);
        return true;
    }
    case 'n': {
        // The longest prefix that is a numeral, as the reader of numbers takes it.
        size_t length = 0;
        const char* start = Bytes(file) + file->mPosition;
        while (length < Remaining(file) && length < 200 && std::strchr(" \t\r\n", start[length])) {
            ++length;
        }
        size_t end = length;
        while (end < Remaining(file) && end < 200 && std::strchr("0123456789+-.eExXaAbBcCdDfFpP", start[end])) {
            ++end;
        }
        lua_pushlstring(state, start + length, end - length);
        if (lua_stringtonumber(state, lua_tostring(state, -1)) == 0) {
            lua_pop(state, 1);
            lua_pushnil(state);
            return false;
        }
        lua_remove(state, -2);
        file->mPosition += end;
        return true;
    }
    default:
        return luaL_argerror(state, arg, "invalid format") != 0;
    }
}

int FileRead(lua_State* state)
{
    ContentFile* file = CheckFile(state);
    const int last = lua_gettop(state);
    if (last == 1) {
        lua_pushstring(state, "l");
        return ReadOne(state, file, 2) ? 1 : (lua_pushnil(state), 1);
    }
    for (int arg = 2; arg <= last; ++arg) {
        if (!ReadOne(state, file, arg)) {
            lua_pushnil(state);
            return arg - 1;
        }
    }
    return last - 1;
}

int LinesStep(lua_State* state)
{
    auto* file = static_cast<ContentFile*>(lua_touserdata(state, lua_upvalueindex(1)));
    if (!file->mpMap) {
        return luaL_error(state, "file is already closed");
    }
    lua_pushstring(state, "l");
    if (!ReadOne(state, file, lua_gettop(state))) {
        lua_pushnil(state);
    }
    return 1;
}

int FileLines(lua_State* state)
{
    CheckFile(state);
    lua_settop(state, 1);
    lua_pushcclosure(state, &LinesStep, 1);
    return 1;
}

int FileClose(lua_State* state)
{
    auto* file = static_cast<ContentFile*>(luaL_checkudata(state, 1, kFileMetatable));
    if (file->mpMap) {
        file->mpMap->Release();
        file->mpMap = nullptr;
    }
    lua_pushboolean(state, 1);
    return 1;
}

int FileSeek(lua_State* state)
{
    ContentFile* file = CheckFile(state);
    static const char* const kWhence[] = {"set", "cur", "end", nullptr};
    const int whence = luaL_checkoption(state, 2, "cur", kWhence);
    const lua_Integer offset = luaL_optinteger(state, 3, 0);
    const int64_t base = whence == 0   ? 0
                         : whence == 1 ? static_cast<int64_t>(file->mPosition)
                                       : static_cast<int64_t>(file->mpMap->GetLength());
    const int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(file->mpMap->GetLength())) {
        lua_pushnil(state);
        lua_pushstring(state, "Invalid argument");
        return 2;
    }
    file->mPosition = static_cast<size_t>(target);
    lua_pushinteger(state, static_cast<lua_Integer>(target));
    return 1;
}

int FileToString(lua_State* state)
{
    auto* file = static_cast<ContentFile*>(luaL_checkudata(state, 1, kFileMetatable));
    lua_pushstring(state, file->mpMap ? "file" : "file (closed)");
    return 1;
}

// Pushes an open file for `path`, or nil, message and error number.
int OpenForRead(lua_State* state, const char* path)
{
    Ref<MemoryMap> map = MapDataFile(path);
    if (!map) {
        lua_pushnil(state);
        lua_pushfstring(state, "%s: No such file or directory", path);
        lua_pushinteger(state, 2);
        return 3;
    }
    auto* file = static_cast<ContentFile*>(lua_newuserdata(state, sizeof(ContentFile)));
    file->mpMap = map.Get();
    file->mpMap->AddRef();
    file->mPosition = 0;
    luaL_setmetatable(state, kFileMetatable);
    return 1;
}

int IoOpen(lua_State* state)
{
    const char* path = luaL_checkstring(state, 1);
    const char* mode = luaL_optstring(state, 2, "r");
    if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0) {
        return luaL_argerror(state, 2, "content scripts open files for reading only");
    }
    return OpenForRead(state, path);
}

int IoLines(lua_State* state)
{
    const char* path = luaL_checkstring(state, 1);
    if (OpenForRead(state, path) != 1) {
        return luaL_error(state, "%s", lua_tostring(state, -2));
    }
    lua_pushcclosure(state, &LinesStep, 1);
    return 1;
}

int IoType(lua_State* state)
{
    luaL_checkany(state, 1);
    auto* file = static_cast<ContentFile*>(luaL_testudata(state, 1, kFileMetatable));
    if (!file) {
        lua_pushnil(state);
    } else {
        lua_pushstring(state, file->mpMap ? "file" : "closed file");
    }
    return 1;
}

// Loads a text chunk from the virtual file system; pushes the function, or nil and a message.
int LoadDataFile(lua_State* state, const char* path)
{
    Ref<MemoryMap> map = MapDataFile(path);
    if (!map) {
        lua_pushnil(state);
        lua_pushfstring(state, "cannot open %s", path);
        return 2;
    }
    lua_pushfstring(state, "@%s", path);
    const char* data = map->IsEmpty() ? "" : static_cast<const char*>(map->GetData());
    const int status =
        luaL_loadbufferx(state, data, static_cast<size_t>(map->GetLength()), lua_tostring(state, -1), "t");
    lua_remove(state, -2);
    if (status != LUA_OK) {
        lua_pushnil(state);
        lua_insert(state, -2);
        return 2;
    }
    return 1;
}

int ContentLoadFile(lua_State* state)
{
    const char* path = luaL_checkstring(state, 1);
    return LoadDataFile(state, path);
}

int ContentDoFile(lua_State* state)
{
    const char* path = luaL_checkstring(state, 1);
    lua_settop(state, 1);
    if (LoadDataFile(state, path) != 1) {
        return lua_error(state);
    }
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - 1;
}

// "load" without binary chunks: precompiled code is not checked by the loader, so content
// never supplies it. Text loads go to the standard function (upvalue 1).
int ContentLoad(lua_State* state)
{
    const char* mode = luaL_optstring(state, 3, "t");
    if (std::strchr(mode, 'b') != nullptr) {
        lua_pushnil(state);
        lua_pushstring(state, "content scripts load text chunks only");
        return 2;
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

void SetNil(lua_State* state, const char* const* names)
{
    for (; *names; ++names) {
        lua_pushnil(state);
        lua_setfield(state, -2, *names);
    }
}

} // namespace

void RestrictToContent(lua_State* state)
{
    static const luaL_Reg kFileMethods[] = {
        {"read", &FileRead}, {"lines", &FileLines}, {"close", &FileClose}, {"seek", &FileSeek}, {nullptr, nullptr}};
    luaL_newmetatable(state, kFileMetatable);
    lua_newtable(state);
    luaL_setfuncs(state, kFileMethods, 0);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, &FileClose);
    lua_setfield(state, -2, "__gc");
    lua_pushcfunction(state, &FileToString);
    lua_setfield(state, -2, "__tostring");
    lua_pop(state, 1);

    // io: a fresh table, keeping only writing to the standard output.
    lua_getglobal(state, "io");
    lua_newtable(state);
    if (lua_istable(state, -2)) {
        lua_getfield(state, -2, "write");
        lua_setfield(state, -2, "write");
    }
    static const luaL_Reg kIo[] = {{"open", &IoOpen}, {"lines", &IoLines}, {"type", &IoType}, {nullptr, nullptr}};
    luaL_setfuncs(state, kIo, 0);
    lua_pushvalue(state, -1);
    lua_setglobal(state, "io");
    lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushvalue(state, -2);
    lua_setfield(state, -2, "io");
    lua_pop(state, 3);

    static const char* const kOsRemoved[] = {"exit",    "getenv",  "remove",    "rename",
                                             "execute", "tmpname", "setlocale", nullptr};
    if (lua_getglobal(state, "os") == LUA_TTABLE) {
        SetNil(state, kOsRemoved);
    }
    lua_pop(state, 1);

    if (lua_getglobal(state, "package") == LUA_TTABLE) {
        static const char* const kPackageRemoved[] = {"loadlib", nullptr};
        SetNil(state, kPackageRemoved);
        lua_pushstring(state, "");
        lua_setfield(state, -2, "path");
        lua_pushstring(state, "");
        lua_setfield(state, -2, "cpath");
        // Only the preload searcher stays: no module comes from a host path or native code.
        if (lua_getfield(state, -1, "searchers") == LUA_TTABLE) {
            for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(state, -1)); i >= 2; --i) {
                lua_pushnil(state);
                lua_rawseti(state, -2, i);
            }
        }
        lua_pop(state, 1);
    }
    lua_pop(state, 1);

    lua_getglobal(state, "load");
    lua_pushcclosure(state, &ContentLoad, 1);
    lua_setglobal(state, "load");
    lua_pushcfunction(state, &ContentLoadFile);
    lua_setglobal(state, "loadfile");
    lua_pushcfunction(state, &ContentDoFile);
    lua_setglobal(state, "dofile");
}

} // namespace zq::script
