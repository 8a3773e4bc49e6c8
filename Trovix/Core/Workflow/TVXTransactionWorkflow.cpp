/*
 * Gives the workflow base its destructor and a default cancel that derived workflows may override.
 */
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"

namespace trovix {

TVXTransactionWorkflow::~TVXTransactionWorkflow() = default;

void TVXTransactionWorkflow::cancelTransaction() {}

}  // namespace trovix
