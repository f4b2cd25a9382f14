/*
 * Checks that RuntimeLibrary tries its list of name and number pairs in order, keeps the first one
 * that loads, and reports why when none does. It also checks that resolve either fills in a
 * function pointer or sets it to null, and that only required misses mark the library incomplete
 * and are listed by name.
 */
#include "RuntimeLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace kavrel;

TEST(RuntimeLibrary, NoneOfTheNamesLoadsSaysWhy)
{
    RuntimeLibrary lib({{"kavrel-no-such-library", 1}});
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_FALSE(lib.isComplete());
    EXPECT_TRUE(lib.loadError().contains(QStringLiteral("kavrel-no-such-library"))) << lib.loadError().toStdString();

    // The pointer starts non-null so the test can prove that a failed resolve clears it rather
    // than leaving the old value.
    int (*function)() = reinterpret_cast<int (*)()>(&::getpid);
    EXPECT_FALSE(lib.resolve(function, "getpid"));
    EXPECT_EQ(function, nullptr);
}

// The names are tried in order; a function the library lacks leaves it incomplete and is
// named, one the caller can do without is not.
TEST(RuntimeLibrary, MissingFunctionIsNamed)
{
    // The first name cannot load, so success here shows that the loader moves on to the next pair.
    RuntimeLibrary lib({{"kavrel-no-such-library", 1}, {"c", 6}});
    ASSERT_TRUE(lib.isLoaded()) << lib.loadError().toStdString();
    // A later success leaves no error text behind from the earlier failed name.
    EXPECT_TRUE(lib.loadError().isEmpty());

    pid_t (*pid)() = nullptr;
    ASSERT_TRUE(lib.resolve(pid, "getpid"));
    EXPECT_EQ(pid(), ::getpid());
    EXPECT_TRUE(lib.isComplete());

    void (*optional)() = nullptr;
    EXPECT_FALSE(lib.resolveOptional(optional, "kavrel_no_such_optional_function"));
    EXPECT_TRUE(lib.isComplete());

    // Pre-set as on the first test, so EXPECT_EQ below proves the failed lookup wrote null.
    void (*missing)() = reinterpret_cast<void (*)()>(&::getpid);
    EXPECT_FALSE(lib.resolve(missing, "kavrel_no_such_function"));
    EXPECT_EQ(missing, nullptr);
    EXPECT_FALSE(lib.isComplete());
    EXPECT_EQ(lib.missingSymbols(), QStringList{QStringLiteral("kavrel_no_such_function")});
}
