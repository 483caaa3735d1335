// The window tests' program: the test class named first, QtTest's own arguments after it.
#include <QApplication>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "WindowTests.h"

namespace arm::test {
namespace {

std::map<std::string, WindowTestRun>& registered() {
    static std::map<std::string, WindowTestRun> tests;
    return tests;
}

}  // namespace

bool registerWindowTest(const char* name, WindowTestRun run) {
    return registered().emplace(name, run).second;
}

}  // namespace arm::test

int main(int argc, char** argv) {
    const auto& tests = arm::test::registered();
    const auto found = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (found == tests.end()) {
        std::fprintf(stderr, "usage: %s TEST-CLASS [QtTest arguments]; the classes:\n", argv[0]);
        for (const auto& [name, run] : tests) std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The class's name is the program's to take; QApplication and QtTest see the rest.
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return found->second(count, args.data());
}
