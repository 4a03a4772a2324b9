// The renderer's asset-variant list and the native-path lookup that tries its folder variants.
#pragma once

#include "zq/StringRange.h"

#include <vector>

namespace zq {

namespace vireo {

// The engine's ordered list of asset-variant names ("texture_pvrtc", "2x", ...): the
// texture-format folder variants in search order, best last. Filled on start-up by the
// texture-format selection; any thread may read it.
std::vector<String> GetAssetVariants();
// Adds a name at the end; an empty name is ignored.
void AppendAssetVariant(StringRange name);
void ClearAssetVariants();

} // namespace vireo

// The device path that a native ('@') path stands for; any other path is returned as a
// copy. The text after the '@' is returned when the platform's file system has it;
// otherwise, when it holds a "published" segment, the folder variants "published.<name>"
// are tried from the last asset variant to the first and the first that exists is
// returned; when none exists, the text after the '@' is. Never fails.
String ResolveNativePath(StringRange path);

} // namespace zq
