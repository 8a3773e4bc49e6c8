// The shape of one step of the reader workflow: it can be run and cancelled.
#pragma once

namespace trovix {

class TVXWorkflowAction {
public:
    virtual ~TVXWorkflowAction() = default;
    virtual void execute() = 0;
    virtual void cancel() = 0;
};

}  // namespace trovix
