#pragma once
// The window tests are one program: "window_test ShellTest [QtTest's arguments]" runs the
// functions of ShellTest as a program of that one class would.
#include <QtTest>

namespace arm::test {

using WindowTestRun = int (*)(int argc, char** argv);
bool registerWindowTest(const char* name, WindowTestRun run);

}  // namespace arm::test

// Registers TestClass under its name; used once in each test file, in the file's own namespace.
#define ARM_WINDOW_TEST(TestClass)                                              \
    [[maybe_unused]] const bool registeredWindowTest =                          \
        ::arm::test::registerWindowTest(#TestClass, [](int argc, char** argv) { \
            TestClass test;                                                     \
            return QTest::qExec(&test, argc, argv);                             \
        });
