#pragma once

#include <string>

namespace snapwick::testing {

// The message of the error of type E that f raises; "no error" when it raises none. Errors of other
// types propagate and fail the test.
template <class E, class F>
std::string errorText(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace snapwick::testing
