// The reflected marker attributes; their records are appended in base-first order.
#include "zq/reflect/Attribute.h"

namespace zq::reflect {

ZQ_REFLECT_DEFINE_WITH_FACTORY(Attribute, "Attribute", nullptr) {}
ZQ_REFLECT_DEFINE_WITH_FACTORY(SelectionContextAttribute, "SelectionContextAttribute", nullptr) {}
ZQ_REFLECT_DEFINE_WITH_FACTORY(RefTypeAttribute, "RefTypeAttribute", nullptr) {}
ZQ_REFLECT_DEFINE_WITH_FACTORY(CollectionTypeAttribute, "CollectionTypeAttribute", nullptr) {}

} // namespace zq::reflect
