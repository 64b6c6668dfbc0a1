/*
 * Fixes the order in which the core's home is looked up: a non-empty environment variable, then a
 * value in the store, then the built-in default. A second table feeds text to the environment file
 * parser. Both depend on the difference between a missing value, nullopt, and an empty one.
 */
#include "access/CoreHome.h"

#include "support/FakeEnvironmentStore.h"
#include "support/TestCores.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

namespace {

struct HomeCase {
    const char* name;
    // An empty variable gives the same result as an unset one: the lookup moves on to the store.
    std::optional<std::string> environment; // nullopt: unset
    // Unlike the variable, an empty stored value ends the lookup, and the home is then empty and
    // not the default.
    std::optional<std::string> stored;      // nullopt: no value in the store
    std::string expected;                   // "<default>" for the built-in home
};

void PrintTo(const HomeCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreHomeLookup : public testing::TestWithParam<HomeCase> {};

TEST_P(CoreHomeLookup, EnvironmentThenStoreThenDefault) {
    const HomeCase& c = GetParam();
    // A null pointer stands for the unset variable, which keeps that case apart from the empty
    // string.
    ScopedCoreHome environment(c.environment ? c.environment->c_str() : nullptr);
    const FakeEnvironmentStore store(c.stored);
    // The marker is replaced at run time, so the table need not repeat the built-in path.
    const std::string expected = c.expected == "<default>" ? CoreAccess::defaultCoreHome() : c.expected;
    EXPECT_EQ(CoreAccess::coreHomeDirectory(store), expected);
}

// Three states of the variable times three of the store give nine rows. In envEmptyStoreMissing,
// for example, the empty variable is skipped and the store has no value, so the default is left.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreHomeLookup,
    testing::Values(HomeCase{"envSetStoreSet", "/opt/env", "/opt/store", "/opt/env"},
                    HomeCase{"envSetStoreEmpty", "/opt/env", "", "/opt/env"},
                    HomeCase{"envSetStoreMissing", "/opt/env", std::nullopt, "/opt/env"},
                    HomeCase{"envEmptyStoreSet", "", "/opt/store", "/opt/store"},
                    HomeCase{"envEmptyStoreEmpty", "", "", ""},
                    HomeCase{"envEmptyStoreMissing", "", std::nullopt, "<default>"},
                    HomeCase{"envUnsetStoreSet", std::nullopt, "/opt/store", "/opt/store"},
                    HomeCase{"envUnsetStoreEmpty", std::nullopt, "", ""},
                    HomeCase{"envUnsetStoreMissing", std::nullopt, std::nullopt, "<default>"}),
    [](const testing::TestParamInfo<HomeCase>& info) { return std::string(info.param.name); });

// The loader refuses a relative home, so a relative default could not be loaded.
TEST(CoreHome, DefaultIsAnAbsolutePath) {
    EXPECT_TRUE(std::filesystem::path(CoreAccess::defaultCoreHome()).is_absolute());
}

struct EnvironmentFileCase {
    const char* name;
    const char* text;
    // Empty means the name is assigned nothing; nullopt means no line assigns it.
    std::optional<std::string> expected;
};

void PrintTo(const EnvironmentFileCase& c, std::ostream* os) {
    *os << c.name;
}

class EnvironmentFile : public testing::TestWithParam<EnvironmentFileCase> {};

TEST_P(EnvironmentFile, FindsTheValue) {
    EXPECT_EQ(CoreAccess::parseEnvironmentFile(GetParam().text, "QUORVEXPRO_HOME"), GetParam().expected);
}

// Matching quotes and a leading export are dropped, and a later assignment replaces an earlier
// one. The whole name before the equals sign must match, so QUORVEXPRO_HOME_OLD does not count.
// Several rows lack a final newline, so the last line must be read without one.
INSTANTIATE_TEST_SUITE_P(
    Table, EnvironmentFile,
    testing::Values(EnvironmentFileCase{"plain", "PATH=/bin\nQUORVEXPRO_HOME=/opt/q\n", "/opt/q"},
                    EnvironmentFileCase{"doubleQuoted", "QUORVEXPRO_HOME=\"/opt/with space\"",
                                        "/opt/with space"},
                    EnvironmentFileCase{"singleQuoted", "QUORVEXPRO_HOME='/opt/q'", "/opt/q"},
                    EnvironmentFileCase{"exported", "export QUORVEXPRO_HOME=/opt/q", "/opt/q"},
                    EnvironmentFileCase{"emptyValue", "QUORVEXPRO_HOME=\n", ""},
                    EnvironmentFileCase{"emptyQuotes", "QUORVEXPRO_HOME=\"\"", ""},
                    EnvironmentFileCase{"lastWins", "QUORVEXPRO_HOME=/a\nQUORVEXPRO_HOME=/b", "/b"},
                    EnvironmentFileCase{"commentedOut", "# QUORVEXPRO_HOME=/a\n", std::nullopt},
                    EnvironmentFileCase{"otherNameOnly", "QUORVEXPRO_HOME_OLD=/a\nLANG=C", std::nullopt},
                    EnvironmentFileCase{"empty", "", std::nullopt}),
    [](const testing::TestParamInfo<EnvironmentFileCase>& info) { return std::string(info.param.name); });

} // namespace
