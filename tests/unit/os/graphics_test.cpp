/*
 * Tests has_graphics_processor against a fake DRM class tree built under a temporary root, then
 * the LIBGL_ALWAYS_SOFTWARE override, then software_gl_driver. drm_class lays out the same
 * symlinks the kernel uses, so the code under test can follow each node through its device to its
 * driver. In the expected results, a render node bound to a GPU driver counts. A card node alone,
 * the vgem and vkms drivers, and an unbound node do not count. One real render node is enough,
 * even next to a virtual one.
 */
#include "os/graphics.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace orvane::os {
namespace {

namespace fs = std::filesystem;

// One entry under class/drm.
struct Node {
    std::string name;    // "renderD128", "card0"
    std::string driver;  // kernel driver the device is bound to; empty: none bound
};

// what labels the failure output; nodes empty means no class folder exists at all.
struct Case {
    const char* what;
    std::vector<Node> nodes;
    bool expected;
};

class GraphicsTest : public testing::TempDirTest {
protected:
    GraphicsTest() : TempDirTest("graphics") {}

    // Lays out nodes as the kernel does: <node>/device/driver -> .../drivers/<name>.
    fs::path drm_class(const std::vector<Node>& nodes) {
        const fs::path drm = root / "class" / "drm";
        fs::create_directories(drm);
        for (const auto& node : nodes) {
            const fs::path device = root / "devices" / node.name;
            fs::create_directories(device);
            // An empty driver leaves the device without a driver link.
            if (!node.driver.empty()) {
                const fs::path driver = root / "bus" / "drivers" / node.driver;
                fs::create_directories(driver);
                fs::create_directory_symlink(driver, device / "driver");
            }
            fs::create_directory(drm / node.name);
            fs::create_directory_symlink(device, drm / node.name / "device");
        }
        return drm;
    }
};

TEST_F(GraphicsTest, ARenderNodeWithAGpuDriverMeansAGraphicsProcessor) {
    const std::vector<Case> cases = {
        {"no drm class at all (container, no driver)", {}, false},
        {"Intel GPU", {{"card0", "i915"}, {"renderD128", "i915"}}, true},
        {"AMD GPU", {{"renderD128", "amdgpu"}}, true},
        {"plain frame buffer: a card node, no render node", {{"card0", "simpledrm"}}, false},
        {"virtual GEM only", {{"renderD128", "vgem"}}, false},
        {"virtual KMS only", {{"card0", "vkms"}, {"renderD128", "vkms"}}, false},
        {"render node with no driver bound", {{"renderD128", ""}}, false},
        {"virtual node next to a real GPU", {{"renderD128", "vgem"}, {"renderD129", "nouveau"}},
         true},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty root, because create_directory_symlink throws when the
        // link already exists.
        fs::remove_all(root);
        fs::create_directories(root);
        // With no nodes, the call gets a path that does not exist.
        const fs::path drm = c.nodes.empty() ? root / "missing" : drm_class(c.nodes);
        EXPECT_EQ(has_graphics_processor(drm), c.expected) << c.what;
    }
}

TEST(GraphicsForcedTest, SoftwareRenderingForcedByTheUserWins) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The overload without arguments looks at the real system, yet the variable alone must force
    // false whatever hardware is present.
    EXPECT_FALSE(has_graphics_processor());
    ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

TEST_F(GraphicsTest, TheSoftwareDriverIsNamedOnlyWhereItIsInstalled) {
    const fs::path driver = root / "dri" / "swrast_dri.so";
    fs::create_directories(driver.parent_path());
    { std::ofstream(driver) << "driver"; }
    struct Choice {
        const char* what;
        fs::path installed;
        bool named;
    };
    // A driver name comes back only when that exact file exists; an empty path gives nullopt.
    const std::vector<Choice> choices = {
        {"installed", driver, true},
        {"not installed", root / "dri" / "missing_dri.so", false},
        {"Mesa not found at build time", fs::path(), false},
    };
    for (const auto& c : choices) {
        EXPECT_EQ(software_gl_driver(c.installed),
                  c.named ? std::optional<fs::path>(c.installed) : std::nullopt)
            << c.what;
    }
}

}  // namespace
}  // namespace orvane::os
