/*
 * Runs each shared name-rule case through the path-to-name function and compares wide strings,
 * printing both as UTF-16 unit numbers on a mismatch.
 */
#include "app/windows/identity.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/name_rule_cases.h"

namespace {

std::wstring Wide(std::u16string_view text) { return {text.begin(), text.end()}; }

// Each unit gets a space in front, so "Ab" gives " 65 98" and follows the message's words
// directly.
std::string Units(const std::wstring& text) {
    std::string units;
    for (const wchar_t unit : text) {
        units += ' ';
        units += std::to_string(static_cast<unsigned>(unit));
    }
    return units;
}

TEST(ApplicationName, FollowsTheRuleForEveryCase) {
    for (const name_rule::Case& rule_case : name_rule::kCases) {
        const std::wstring name = app::ApplicationNameFromPath(Wide(rule_case.path));
        EXPECT_EQ(name, Wide(rule_case.name))
            << rule_case.label << ": got UTF-16 units" << Units(name) << ", expected"
            << Units(Wide(rule_case.name));
    }
}

}  // namespace
