/*
 * Checks that a new PROJ context reads its database from the image in memory, that the shared
 * context is one lasting object apart from private ones, and that bytes which are no database give
 * a null context and an error on stderr.
 */
#include "Tarn/Coord/ProjContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

struct ContextKeeper {
    PJ_CONTEXT* context;
    ~ContextKeeper() {
        if (context) proj_context_destroy(context);
    }
};

struct ObjectKeeper {
    PJ* object;
    ~ObjectKeeper() { proj_destroy(object); }
};

} // namespace

TEST(ProjContextTest, ContextsReadTheBuiltinDatabaseFromMemory) {
    // No database on disk is reachable through the environment...
    setenv("PROJ_DATA", "/nonexistent", 1);
    setenv("PROJ_LIB", "/nonexistent", 1);
    ContextKeeper keeper{Tarn::Coord::createProjContext()};
    // Unset before the first ASSERT, whose early return would leave the false paths to later
    // tests.
    unsetenv("PROJ_DATA");
    unsetenv("PROJ_LIB");
    ASSERT_NE(keeper.context, nullptr);

    // ... and the context names the image in memory.
    const auto database = Tarn::Coord::builtinProjDatabase();
    const std::string path = proj_context_get_database_path(keeper.context);
    // Searching backwards from position 0 makes this a prefix test; the address that follows is
    // not predictable.
    EXPECT_EQ(path.rfind("file:/proj.db?ptr=0x", 0), 0u) << path;
    EXPECT_NE(path.find("&sz=" + std::to_string(database.size()) + "&freeonclose=0"),
              std::string::npos)
            << path;

    // Declared after keeper and so destroyed before it: a PJ must not outlive its context.
    ObjectKeeper crs{proj_create(keeper.context, "EPSG:5186")};
    ASSERT_NE(crs.object, nullptr);
    EXPECT_STREQ(proj_get_name(crs.object), "Korea 2000 / Central Belt 2010");

    PJ_CONTEXT* shared = Tarn::Coord::sharedProjContext();
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared, keeper.context);
    EXPECT_EQ(Tarn::Coord::sharedProjContext(), shared);
}

TEST(ProjContextTest, ImageThatIsNoDatabaseGivesNoContext) {
    // The bytes run 11, 48, 85 and so on, modulo 256, so they lack SQLite's file header.
    static const std::array<std::byte, 4096> garbage = [] {
        std::array<std::byte, 4096> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i * 37 + 11);
        return bytes;
    }();
    testing::internal::CaptureStderr();
    PJ_CONTEXT* context = Tarn::Coord::createProjContext(garbage);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(context, nullptr);
    EXPECT_NE(errors.find("failed to load proj.db\n"), std::string::npos) << errors;
    if (context) proj_context_destroy(context);
}
