#pragma once

#include "binding/int_objects.hpp"
#include "binding/text_objects.hpp"

#include <Python.h>

#include <atomic>
#include <cstdint>

namespace brelk {

// Everything the module keeps in Python across calls. Filled once under the
// GIL and never released: the objects must outlive any interpreter teardown
// order. When the runtime is finalised, the state is forgotten, not freed
// (the objects belong to a runtime that is gone), so that a runtime
// initialised after it in the same process makes its own.
struct ProcessState {
    // The interpreter that imported the module first; -1 until then.
    std::atomic<std::int64_t> owning_interpreter{-1};
    PyObject* module = nullptr;
    PyObject* internal_failure_type = nullptr;
    PyTypeObject* object_type = nullptr;
    PyTypeObject* reference_type = nullptr;
    // read_t3d's function object points at its definition for good.
    PyMethodDef* read_t3d_definition = nullptr;
    // The strs of names and the floats of number texts, for every read.
    TextObjects* names = nullptr;
    TextObjects* floats = nullptr;
    // The ints of small non-negative values.
    IntObjects* ints = nullptr;
};

ProcessState& process_state() noexcept;

// Has the state forgotten once the running runtime is finalised.
void forget_process_state_at_exit() noexcept;

} // namespace brelk
