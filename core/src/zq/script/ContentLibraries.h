// The io, os, package and file-loading functions a content script context gets.
#pragma once

struct lua_State;

namespace zq::script {

// Replaces the host-reaching parts of the opened standard libraries: io opens files for
// reading through the virtual file system only (native "@" paths and climbs above the root
// are refused), os keeps its time and clock functions, package loads no native code and
// searches no host path, loadfile/dofile read text through the virtual file system, and load
// takes text chunks only.
void RestrictToContent(lua_State* state);

} // namespace zq::script
