#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/Ini.h"

namespace {

struct IniFile {
    std::string path;
    explicit IniFile(const std::string& text) : path(::testing::TempDir() + "ini_test.ini") {
        std::ofstream(path, std::ios::binary) << text;
    }
    ~IniFile() { std::remove(path.c_str()); }
};

TEST(Ini, LooksUpLikeTheProfileFunctions) {
    IniFile ini(
        "; comment\n"
        "[Chain]\n"
        "  Device =  dev.bsd  \n"
        "[flash]\r\n"
        "AddrWidth=20\r\n"
        "addrwidth=99\r\n"
        "Empty=\n"
        "Neg = -7x\n"
        ";D0=no\n"
        "[Flash]\n"
        "DataWidth=2\n");
    EXPECT_EQ(IniGetString("chain", "DEVICE", "", 1024, ini.path), "dev.bsd");
    EXPECT_EQ(IniGetString("Chain", "Device", "", 4, ini.path), "dev");
    EXPECT_EQ(IniGetInt("Flash", "AddrWidth", 0, ini.path), 20);
    EXPECT_EQ(IniGetString("Flash", "Empty", "dflt", 64, ini.path), "");
    EXPECT_EQ(IniGetString("Flash", "Missing", "dflt", 64, ini.path), "dflt");
    EXPECT_EQ(IniGetInt("Flash", "Neg", 0, ini.path), -7);
    EXPECT_EQ(IniGetInt("Flash", "D0", 5, ini.path), 5);
    EXPECT_EQ(IniGetInt("Flash", "DataWidth", 0, ini.path), 0);  // only the first [Flash] counts
    EXPECT_TRUE(IniHasSection("FLASH", ini.path));
    EXPECT_FALSE(IniHasSection("Cable", ini.path));
}

TEST(Ini, MissingFileReadsEmpty) {
    EXPECT_EQ(IniGetString("Chain", "Device", "", 1024, "/nonexistent/x.fcd"), "");
    EXPECT_EQ(IniGetInt("Flash", "AddrWidth", 3, "/nonexistent/x.fcd"), 3);
}

}  // namespace
