#include "binding/process_state.hpp"

namespace brelk {

ProcessState& process_state() noexcept {
    static ProcessState state;
    return state;
}

void forget_process_state_at_exit() noexcept {
    // Runs at the end of Py_FinalizeEx, when no interpreter is left; the
    // runtime drops its exit functions there, so each runtime registers anew.
    // Should registration fail (the runtime keeps 32), a later runtime gets
    // the module of this one, as if it had never been finalised.
    (void)Py_AtExit([] {
        ProcessState& state = process_state();
        state.owning_interpreter = -1;
        state.module = nullptr;
        state.internal_failure_type = nullptr;
        state.object_type = nullptr;
        state.reference_type = nullptr;
        state.names = nullptr;
        state.floats = nullptr;
        state.ints = nullptr;
        // read_t3d_definition is plain data and serves the next runtime too.
    });
}

} // namespace brelk
