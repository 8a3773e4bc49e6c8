// What the scheduler reports instead of logging (it sits below the logging
// facility): a refused named task or a task that threw on a worker thread.
// Reports go to the process-wide handler set with
// `Scheduler::setErrorHandler`; with no handler they are dropped.
//
// `SchedulerUsageError` is the exception for caller mistakes only: driving the
// main queue from another queue's thread or from two threads at once, a
// named-task table with a name twice, driving a virtual scheduler from a
// thread other than the one that made it.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

struct SchedulerError {
    enum class Code {
        UnknownTaskName,  // a named task whose name is not in its target's table: refused
        TaskThrew,        // a task on a worker thread ended with an exception; the thread goes on
    };
    Code code;
    std::string queueName;
    std::string detail;  // the refused name, or the exception's text
};

class SchedulerUsageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace platform
