// quarrostl::basic_string and quarrostl::string: the engine string, stored through the engine allocators.
#pragma once

#include "zq/QuarroSTLAllocator.h"

#include <string>

namespace quarrostl {

// The standard string with its storage taken from one of the engine's stateless allocators.
template <class Char, class Allocator>
using basic_string = std::basic_string<Char, std::char_traits<Char>, zq::StdAllocator<Char, Allocator>>;

// The engine string: 8-bit UTF-8 text whose storage comes from the string allocator.
using string = basic_string<char, zq::CStringQuarroSTLAllocator>;

} // namespace quarrostl

namespace zq {

// The engine-side name of the engine string.
using String = quarrostl::string;

} // namespace zq
