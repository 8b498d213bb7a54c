// What a test build of the main program adds for its GUI tests; the shipped
// program links no_test_hooks.cpp, whose InstallTestHooks does nothing. What
// the hooks answer, and the names by which the tests reach them, are in
// shared/test_hook_names.h.
#pragma once

#include <windows.h>

#include <memory>

#include "client/main/shared/test_hook_names.h"

namespace olvex {

class CGorsewatch5App;
class TestHooks;

struct TestHooksDeleter {
    void operator()(TestHooks* hooks) const;
};
using TestHooksHandle = std::unique_ptr<TestHooks, TestHooksDeleter>;

// Installs the hooks before the application starts up; they live as long as
// the handle. Null in the shipped program.
TestHooksHandle InstallTestHooks(CGorsewatch5App& app);

}  // namespace olvex
