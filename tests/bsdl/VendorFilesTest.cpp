// Every vendor BSDL file beside the project is read with the outcome its manifest predicts.
#include <sstream>
#include <vector>

#include "bsdl/ReaderFixture.h"

namespace {

const std::string kVendorDir = BSRFLASH_SHARED_DIR "/bsdl";

struct ManifestRow {
    std::string file, useClause, idcodeBits, notes;
    int instructionLength = 0, boundaryLength = 0;
    bool hasIdcode = false;
};

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::vector<ManifestRow> ReadManifest() {
    std::vector<ManifestRow> rows;
    std::istringstream in(ReaderTest::ReadFile(kVendorDir + "/MANIFEST.tsv"));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = SplitTabs(line);
    auto column = [&](const char* name) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) return i;
        }
        ADD_FAILURE() << "manifest column missing: " << name;
        return size_t{0};
    };
    const size_t file = column("file"), use = column("use_clause"),
                 il = column("instruction_length"), bl = column("boundary_length"),
                 has = column("has_idcode"), bits = column("idcode_bits"), notes = column("notes");
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> f = SplitTabs(line);
        f.resize(header.size());
        ManifestRow row;
        row.file = f[file];
        row.useClause = f[use];
        row.instructionLength = std::atoi(f[il].c_str());
        row.boundaryLength = std::atoi(f[bl].c_str());
        row.hasIdcode = f[has] == "yes";
        row.idcodeBits = f[bits];
        row.notes = f[notes];
        rows.push_back(row);
    }
    return rows;
}

using VendorFiles = ReaderTest;

TEST_F(VendorFiles, ReadAsTheManifestPredicts) {
    if (!std::filesystem::exists(kVendorDir + "/MANIFEST.tsv")) {
        GTEST_SKIP() << "no vendor BSDL files at " << kVendorDir;
    }
    const std::vector<ManifestRow> rows = ReadManifest();
    ASSERT_FALSE(rows.empty());
    int accepted = 0;
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.file);
        ::testing::internal::CaptureStdout();
        const int result = reader->ReadFile(kVendorDir + "/" + row.file);
        const std::string out = EndCapture();

        const bool bidir = row.notes.find(" 0 BIDIR") == std::string::npos;
        const bool fits = row.boundaryLength <= 2048 && row.instructionLength >= 1 &&
                          row.instructionLength <= 32;
        if (row.useClause != "1994") {
            EXPECT_NE(result, 0);
            EXPECT_EQ(out.rfind("Unknown Standard !", 0), 0u) << out;
            continue;
        }
        if (bidir || !fits) {
            EXPECT_NE(result, 0) << out;
            continue;
        }
        ++accepted;
        EXPECT_EQ(result, 0) << out;
        EXPECT_EQ(out, "");
        EXPECT_EQ(device->instructionLength, row.instructionLength);
        EXPECT_EQ(device->boundaryLength, row.boundaryLength);
        uint32_t code = 0, mask = 0;
        for (char bit : row.idcodeBits) {
            code = (code << 1) | (bit == '1' ? 1u : 0u);
            mask = (mask << 1) | (bit == 'X' || bit == 'x' ? 0u : 1u);
        }
        if (row.hasIdcode) {
            ASSERT_EQ(row.idcodeBits.size(), 32u);
            EXPECT_EQ(device->idCode, code);
            EXPECT_EQ(device->idMask, mask);
        } else {
            EXPECT_EQ(device->idcodeOpcode, 0xFFFFFFFFu);
            EXPECT_EQ(device->idMask, 0u);
        }
        // Every linked cell is one of the device's cells.
        for (int i = 0; i < device->PinCount(); ++i) {
            const BsdlPin& pin = device->pins[static_cast<size_t>(i)];
            for (int cell : {pin.inputCell, pin.outputCell, pin.controlCell}) {
                EXPECT_LT(cell, device->boundaryLength) << pin.portName;
            }
        }
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
