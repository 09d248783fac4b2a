#pragma once
// The widget tests are QtTest classes in several files, run by one executable (ui_tests).
// Each file registers its class with UI_TEST(ClassName).

#include <QObject>
#include <functional>
#include <utility>
#include <vector>

using UiTestFactory = std::function<QObject*()>;

inline std::vector<std::pair<const char*, UiTestFactory>>& ui_test_registry()
{
    static std::vector<std::pair<const char*, UiTestFactory>> registry;
    return registry;
}

struct RegisterUiTest
{
    RegisterUiTest(const char* name, UiTestFactory factory)
    {
        ui_test_registry().emplace_back(name, std::move(factory));
    }
};

#define UI_TEST(Class) \
    static const RegisterUiTest register_##Class(#Class, [] { return new Class; });
