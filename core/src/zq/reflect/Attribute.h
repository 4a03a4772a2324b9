// Reflected marker attributes that a type carries in its attribute list.
#pragma once

#include "zq/reflect/Reflect.h"

namespace zq::reflect {

// An attribute carries no data: what it says is its own reflected type, which readers
// compare with the kind's type.
class Attribute : public Value
{
public:
    ZQ_REFLECT_CLASS(Attribute, Value)
};

// The remote inspector treats instances of the type as a selection context.
class SelectionContextAttribute : public Attribute
{
public:
    ZQ_REFLECT_CLASS(SelectionContextAttribute, Attribute)
};

// The type is a reference to another type.
class RefTypeAttribute : public Attribute
{
public:
    ZQ_REFLECT_CLASS(RefTypeAttribute, Attribute)
};

// The type is a collection: it has an element type, an accessor and a count.
class CollectionTypeAttribute : public Attribute
{
public:
    ZQ_REFLECT_CLASS(CollectionTypeAttribute, Attribute)
};

} // namespace zq::reflect
