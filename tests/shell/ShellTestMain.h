#pragma once

#include <QTest>

#include "shell/SnapwickApplication.h"

// Runs one Qt Test class inside the program's own application object, so that errors thrown by commands
// reach the same error box as in the program.
#define SNAPWICK_SHELL_TEST_MAIN(TestClass)            \
    int main(int argc, char** argv) {                  \
        snapwick::SnapwickApplication app(argc, argv); \
        TestClass test;                                \
        return QTest::qExec(&test, argc, argv);        \
    }

namespace snapwick::testing {

inline SnapwickApplication& application() {
    return *static_cast<SnapwickApplication*>(QCoreApplication::instance());
}

}  // namespace snapwick::testing
