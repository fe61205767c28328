#include "binding/process_state.hpp"

namespace brelk {

ProcessState& process_state() noexcept {
    static ProcessState state;
    return state;
}

} // namespace brelk
