#include "framework/extAPI/result_js.h"

namespace mko::extAPI {

namespace {
// Objects of static storage: they exist before any script can ask for them and are
// never moved, so comparing addresses identifies them.
ResultJS exit_failure_token;
ResultJS exit_success_token;
ResultJS continue_token;
} // namespace

ResultJS* ResultJS::exit_failure() { return &exit_failure_token; }
ResultJS* ResultJS::exit_success() { return &exit_success_token; }
ResultJS* ResultJS::continue_execution() { return &continue_token; }

} // namespace mko::extAPI
