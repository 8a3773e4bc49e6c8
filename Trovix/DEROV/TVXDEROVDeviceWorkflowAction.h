// A reader workflow step that does nothing when run or cancelled; nothing in
// the SDK creates one. Main thread.
#pragma once

#include "Trovix/Core/Workflow/TVXWorkflowAction.h"

namespace trovix {

class TVXDEROVDeviceWorkflowAction : public TVXWorkflowAction {
public:
    void execute() override {}
    void cancel() override {}
};

}  // namespace trovix
