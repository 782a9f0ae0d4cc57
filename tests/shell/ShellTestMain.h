#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "shell/SnapwickApplication.h"

// Runs one Qt Test class inside the program's own application object, so that errors thrown by commands
// reach the same error box as in the program.
#define SNAPWICK_SHELL_TEST_MAIN(TestClass)            \
    int main(int argc, char** argv) {                  \
        snapwick::testing::OwnSettings settings;       \
        snapwick::SnapwickApplication app(argc, argv); \
        TestClass test;                                \
        return QTest::qExec(&test, argc, argv);        \
    }

namespace snapwick::testing {

// The windows keep their settings in a folder of the test's own, removed at its end, never in the user's.
class OwnSettings {
  public:
    OwnSettings() {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_.path());
    }

  private:
    QTemporaryDir folder_;
};

inline SnapwickApplication& application() {
    return *static_cast<SnapwickApplication*>(QCoreApplication::instance());
}

}  // namespace snapwick::testing
