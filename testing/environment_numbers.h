#pragma once

// Runs the rest of a scope with the C library's numbers in the environment's locale, as Qt's
// application object leaves them, and puts back the C locale after.
#include <clocale>
#include <cstring>

namespace sorvan::testkit {

class EnvironmentNumbers
{
public:
    EnvironmentNumbers() : _taken(std::setlocale(LC_NUMERIC, "") != nullptr) {}
    ~EnvironmentNumbers() { std::setlocale(LC_NUMERIC, "C"); }
    EnvironmentNumbers(const EnvironmentNumbers&) = delete;
    EnvironmentNumbers& operator=(const EnvironmentNumbers&) = delete;

    // Whether printf now writes a decimal comma: the premise of a check that none gets out. A
    // run under LC_ALL=de_DE.UTF-8 made by sorvan_add_test_run has one.
    bool decimalComma() const
    {
        return _taken && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }

private:
    bool _taken;
};

}  // namespace sorvan::testkit
