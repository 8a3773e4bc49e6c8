/*
 * Holds the delegate interface's one member defined outside its class, the destructor.
 */
#include "Kindra/KindraMasterDelegate.h"

namespace kindra {

KindraMasterDelegate::~KindraMasterDelegate() = default;

}  // namespace kindra
