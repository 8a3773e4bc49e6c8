/*
 * Defines the delegate interface's virtual destructor outside the header.
 */
#include "Kindra/KindraBTMgrDelegate.h"

namespace kindra {

KindraBTMgrDelegate::~KindraBTMgrDelegate() = default;

}  // namespace kindra
