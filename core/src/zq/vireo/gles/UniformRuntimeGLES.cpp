// The OpenGL ES device's uniform layout: the access policy and system-uniform runtime it installs.
#include "zq/vireo/RendererAPI.h"

namespace zq::vireo::detail {

void InstallGLESUniformRuntime(bool) {}

} // namespace zq::vireo::detail
