#include "Nebrik/common/src/CoreUtil.h"

namespace trovix {

CoreUtil& CoreUtil::singleton() {
    static CoreUtil shared;
    return shared;
}

}  // namespace trovix
