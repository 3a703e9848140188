// SPDX-License-Identifier: Apache-2.0
// Where the run-time resources are looked up.
#include "platform/resources.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

// Sets or clears WS_RESOURCE_DIR for one test and puts the old value back.
class ResourceDirSetting {
 public:
    explicit ResourceDirSetting(const char* value) {
        if (const char* old = std::getenv("WS_RESOURCE_DIR")) previous_ = old;
        if (value)
            setenv("WS_RESOURCE_DIR", value, 1);
        else
            unsetenv("WS_RESOURCE_DIR");
    }
    ~ResourceDirSetting() {
        if (previous_)
            setenv("WS_RESOURCE_DIR", previous_->c_str(), 1);
        else
            unsetenv("WS_RESOURCE_DIR");
    }

 private:
    std::optional<std::string> previous_;
};

TEST(Resources, ABuildThatWasNeverInstalledUsesTheSourceTree) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ResourceDirSetting setting(value);
        const std::string path = platform::resources::path("fonts.conf");
        EXPECT_EQ(fs::path(path),
                  (fs::path(test_support::source_dir()) / "resources" / "fonts.conf").lexically_normal());
        EXPECT_TRUE(fs::exists(path)) << path;
    }
}

TEST(Resources, TheOverrideNamesTheFolderAndARelativeOneIsMadeAbsolute) {
    test_support::TempDir dir;
    {
        ResourceDirSetting setting(dir.path().c_str());
        EXPECT_EQ(platform::resources::path("fonts.conf"), dir.file("fonts.conf"));
    }
    test_support::ChangeDir into(dir.path());
    ResourceDirSetting setting("share/ws");
    EXPECT_EQ(fs::path(platform::resources::path("fonts.conf")),
              fs::current_path() / "share" / "ws" / "fonts.conf");
}

}  // namespace
