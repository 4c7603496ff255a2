/*
 * Tests the parts that make up the desktop information record: the operating-system text built
 * from release data, reading PRETTY_NAME from os-release content, hex formatting of 16 bytes, the
 * device identifier hashed from a normalized machine identifier, and the choice among device name
 * sources. The last test builds the record for this machine and its JSON form. Most checks call
 * pure functions with fixed inputs. The environment tests set COMPUTERNAME and HOSTNAME through
 * ScopedEnvironment, so read_device_name's choice follows the same rules as device_name_from.
 */
#include "bridge/device_information.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "bridge_fixture.h"
#include "os/device.h"
#include "os/system_info.h"

namespace orvane::testing {
namespace {


// Exactly 32 lower-case hex digits, the form format_hex16 gives for 16 bytes.
bool is_identifier(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

TEST(DeviceInformationTest, WindowsSystemText) {
    using O = std::optional<std::string>;
    struct Case {
        O product;
        O build;
        bool opened;
        const char* text;
    } cases[] = {
        {"Windows 10 Pro", "22631", true, "Windows 11 Pro (bản dựng 22631)"},
        {"Windows 10 Pro", "22000", true, "Windows 11 Pro (bản dựng 22000)"},
        {"Windows 10 Pro", "21999", true, "Windows 10 Pro (bản dựng 21999)"},
        {"Windows 10 Pro", "19045", true, "Windows 10 Pro (bản dựng 19045)"},
        {"Windows 10 Pro", "+22000", true, "Windows 11 Pro (bản dựng +22000)"},
        {"Windows 10 Pro", "022000", true, "Windows 11 Pro (bản dựng 022000)"},
        {"Windows 10 Pro", " 22000", true, "Windows 10 Pro (bản dựng  22000)"},
        {"Windows 10 Pro", "22000 ", true, "Windows 10 Pro (bản dựng 22000 )"},
        {"Windows 10 Pro", "22000a", true, "Windows 10 Pro (bản dựng 22000a)"},
        {"Windows 10 Pro", "-22000", true, "Windows 10 Pro (bản dựng -22000)"},
        {"Windows 10 Pro", "++22000", true, "Windows 10 Pro (bản dựng ++22000)"},
        {"Windows 10 Pro", "+", true, "Windows 10 Pro (bản dựng +)"},
        {"Windows 10 Pro", "4294967295", true, "Windows 11 Pro (bản dựng 4294967295)"},
        {"Windows 10 Pro", "4294967296", true, "Windows 10 Pro (bản dựng 4294967296)"},
        {"Windows 10 Pro", "99999999999999999999", true, "Windows 10 Pro (bản dựng 99999999999999999999)"},
        {"Windows 10 Pro for Workstations / Windows 10", "26100", true,
         "Windows 11 Pro for Workstations / Windows 11 (bản dựng 26100)"},
        {"Windows 10 Home", "", true, "Windows 10 Home"},
        {"Windows 10 Home", std::nullopt, true, "Windows 10 Home"},
        {std::nullopt, "22631", true, "Windows (bản dựng 22631)"},
        {std::nullopt, std::nullopt, true, "Windows"},
        {"Windows 10 Pro", "22631", false, "Windows"},
        {"Windows Server 2022", "20348", true, "Windows Server 2022 (bản dựng 20348)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bridge::operating_system_text({"Windows", c.opened, c.product, c.build}), c.text)
            << c.product.value_or("<none>") << " / " << c.build.value_or("<none>");
    }
}

TEST(DeviceInformationTest, LinuxSystemText) {
    // On Linux the pretty name, or the family when it is missing, is followed by the kernel build
    // when there is one.
    EXPECT_EQ(bridge::operating_system_text({"Linux", true, "Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64"}),
              "Debian GNU/Linux 12 (bookworm) (bản dựng 6.1.0-18-amd64)");
    EXPECT_EQ(bridge::operating_system_text({"Linux", true, std::nullopt, "6.1.0"}), "Linux (bản dựng 6.1.0)");
    EXPECT_EQ(bridge::operating_system_text({"Linux", true, "Ubuntu 24.04 LTS", std::nullopt}),
              "Ubuntu 24.04 LTS");
    EXPECT_EQ(bridge::operating_system_text({"Linux", false, std::nullopt, std::nullopt}), "Linux");

    // This machine: at least its family, never empty.
    const std::string here = bridge::operating_system_text(os::system_release());
    // The real release data must give either the bare family or a product with a build, never an
    // empty text.
    EXPECT_TRUE(here.starts_with("Linux") || here.find(" (bản dựng ") != std::string::npos) << here;
}

TEST(DeviceInformationTest, OsReleasePrettyName) {
    struct Case {
        const char* content;
        std::optional<std::string> name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40 (Workstation Edition)'", "Fedora Linux 40 (Workstation Edition)"},
        {"PRETTY_NAME=Arch\r\nID=arch\r\n", "Arch"},
        {"PRETTY_NAME=\"Spa \\\"OS\\\" \\$1 \\\\ \\n\"", "Spa \"OS\" $1 \\ \\n"},
        {"PRETTY_NAME=\"Một\"\nPRETTY_NAME=\"Hai\"\n", "Hai"},
        {"NAME=Debian\nID=debian\n", std::nullopt},
        {"PRETTY_NAME=\"\"\n", std::nullopt},
        {"PRETTY_NAME=\n", std::nullopt},
        {" PRETTY_NAME=\"thụt lề\"\n# PRETTY_NAME=\"chú thích\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::os_release_pretty_name(c.content), c.name) << c.content;
    }
}

TEST(DeviceInformationTest, FormatHex16) {
    std::array<std::uint8_t, 16> bytes{};
    // i*17 gives 0x00, 0x11 … 0xff. Bytes print in order, each as two lower-case digits with a
    // leading zero kept, as 0x0f and 0xf0 show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(bridge::format_hex16(bytes), "00112233445566778899aabbccddeeff");
    bytes.fill(0);
    bytes[0] = 0x0f;
    bytes[15] = 0xf0;
    EXPECT_EQ(bridge::format_hex16(bytes), "0f0000000000000000000000000000f0");
}

TEST(DeviceInformationTest, IdentifierIgnoresSurroundingSpaceAndLetterCase) {
    // Fixed values: a change of prefix or of the hashing would give every device a new identity.
    const std::string bare = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(bridge::device_identifier_for(bare), "7dc3e84a3d04215988267fcadc90b8fb");
    // Upper case, surrounding ASCII whitespace, a no-break space and an ideographic space are all
    // normalized away before hashing.
    for (const char* variant : {"0123456789ABCDEF0123456789ABCDEF", " 0123456789abcdef0123456789abcdef ",
                                "0123456789abcdef0123456789abcdef\n", "\t0123456789AbCdEf0123456789aBcDeF\r\n",
                                "\u00a00123456789abcdef0123456789abcdef\u3000"}) {
        EXPECT_EQ(bridge::device_identifier_for(variant), "7dc3e84a3d04215988267fcadc90b8fb") << variant;
    }
    EXPECT_EQ(bridge::device_identifier_for("QUAY-LE-TAN"), "a6ac90ed5769e5f4eb63fdfc569394f5");
    // Full Unicode lower case, not ASCII only.
    EXPECT_EQ(bridge::device_identifier_for("MÁY LỄ TÂN"), bridge::device_identifier_for("máy lễ tân"));
    EXPECT_EQ(bridge::device_identifier_for("ΣΠΑ"), bridge::device_identifier_for("σπα"));
    // Lower-casing keeps the accents, so the accented and plain spellings hash differently. An
    // empty input still yields a well-formed identifier.
    EXPECT_NE(bridge::device_identifier_for("máy lễ tân"), bridge::device_identifier_for("may le tan"));
    EXPECT_NE(bridge::device_identifier_for("quay-1"), bridge::device_identifier_for("quay-2"));
    EXPECT_TRUE(is_identifier(bridge::device_identifier_for("")));
}

TEST(DeviceInformationTest, DeviceNameSources) {
    using O = std::optional<std::string>;
    const std::string not_utf8 = "QUAY\xff";
    struct Case {
        O computer;
        O host;
        O file;
        const char* name;
    } cases[] = {
        {" QUẦY 1 ", "may-hai", "may-ba\n", " QUẦY 1 "},
        {"", "may-hai", "may-ba\n", "Máy tính"},
        {not_utf8, "may-hai", "may-ba\n", "may-hai"},
        {std::nullopt, " may-hai ", "may-ba\n", " may-hai "},
        {std::nullopt, "", "may-ba\n", "Máy tính"},
        {std::nullopt, not_utf8, "  may-ba \n", "may-ba"},
        {std::nullopt, std::nullopt, "\u00a0spa-01\u2028\n", "spa-01"},
        {std::nullopt, std::nullopt, " \n", "Máy tính"},
        {std::nullopt, std::nullopt, "spa\xc0\x80", "Máy tính"},
        {std::nullopt, std::nullopt, std::nullopt, "Máy tính"},
        {"\xed\xa0\x80", std::nullopt, std::nullopt, "Máy tính"},  // an encoded surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bridge::device_name_from(c.computer, c.host, c.file), c.name)
            << c.computer.value_or("<none>") << " / " << c.host.value_or("<none>");
    }
}

TEST(DeviceInformationTest, DeviceNameFromTheEnvironment) {
    {
        ScopedEnvironment computer("COMPUTERNAME", "  QUẦY LỄ TÂN ");
        // read_device_name applies the same order to COMPUTERNAME, HOSTNAME and the hostname file.
        // An empty COMPUTERNAME gives the default without reading HOSTNAME.
        EXPECT_EQ(bridge::read_device_name(), "  QUẦY LỄ TÂN ");
    }
    {
        ScopedEnvironment computer("COMPUTERNAME", "");
        ScopedEnvironment host("HOSTNAME", "may-hai");
        EXPECT_EQ(bridge::read_device_name(), "Máy tính");
    }
    {
        ScopedEnvironment computer("COMPUTERNAME", std::nullopt);
        ScopedEnvironment host("HOSTNAME", "may-hai");
        EXPECT_EQ(bridge::read_device_name(), "may-hai");
    }
    {
        ScopedEnvironment computer("COMPUTERNAME", std::nullopt);
        ScopedEnvironment host("HOSTNAME", std::nullopt);
        // With both variables unset, the answer comes from the hostname file alone, and the
        // default rules mean it is never empty.
        EXPECT_EQ(bridge::read_device_name(), bridge::device_name_from(std::nullopt, std::nullopt, os::hostname_file()));
        EXPECT_FALSE(bridge::read_device_name().empty());
    }
}

TEST(DeviceInformationTest, TheRecordOfThisMachine) {
    ScopedEnvironment computer("COMPUTERNAME", "Quầy Lễ Tân");
    const auto first = bridge::desktop_information_record();
    // Two reads must give the same identifier, so it is computed from stable inputs each time.
    const auto second = bridge::desktop_information_record();
    EXPECT_TRUE(is_identifier(first.device_identifier)) << first.device_identifier;
    EXPECT_EQ(first.device_identifier, second.device_identifier);
    EXPECT_EQ(first.device_name, "Quầy Lễ Tân");
    EXPECT_EQ(first.application_version, "1.1.0");
    EXPECT_FALSE(first.operating_system.empty());
    // The raw machine identifier never leaves; without one, the name stands in for it.
    const auto machine = os::machine_identifier();
    // The identifier is the hash of the machine identifier, or of the device name when there is
    // none, and the raw value itself never appears.
    EXPECT_EQ(first.device_identifier, bridge::device_identifier_for(machine.value_or("Quầy Lễ Tân")));
    if (machine) {
        EXPECT_NE(first.device_identifier, *machine);
    }

    // Fields come out in this order, and quotes inside values are escaped.
    EXPECT_EQ(bridge::desktop_information_json({"0123", "Quầy \"1\"", "Linux", "1.1.0"}),
              R"({"device_identifier":"0123","device_name":"Quầy \"1\"","operating_system":"Linux",)"
              R"("application_version":"1.1.0"})");
}

}  // namespace
}  // namespace orvane::testing
