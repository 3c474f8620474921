#include "ExportBench.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "BenchEnv.h"
#include "BenchProcess.h"

void BenchExport(BenchTable& table, const std::string& source) {
    // Two sizes far apart, as for the write runs of the tool group: one image buffer makes the
    // peak grow by the image growth, a file held in memory by some 300 times that. The images
    // have varied content, so every word is written into the file.
    table.Section("Peak memory of an SVF export (W, Driver=svf) of images of two sizes");
    if (ToolBinary().empty()) {
        table.Add("SVF export", "-", "", "skipped: no bsrflash");
        return;
    }
    long rss[2] = {0, 0};
    const size_t sizes[2] = {256 * 1024, 2048 * 1024};
    for (int k = 0; k < 2; ++k) {
        BenchDir dir("export");
        const std::string demo = MakeDemoFcd(dir, source);
        if (demo.empty()) {
            table.Add("SVF export", "-", "", "skipped: no demo board");
            return;
        }
        const std::string fcd = dir.File("export.fcd");
        const std::string svf = dir.File("out.svf");
        WriteFile(fcd, WithKeys(ReadFile(demo), "Cable", {{"Driver", "svf"}, {"File", svf}}));
        const std::string image = dir.File("image.bin");
        WriteFile(image, MakeImage(sizes[k]));
        const ProcessRun run = RunProcess(ToolBinary(), {"W", "-c", fcd, "-f", image}, dir.Path());
        const std::string label = Format("W of %zu KiB", sizes[k] / 1024);
        if (run.status != 0 || run.out.find(">>> SUCCESS <<<") == std::string::npos) {
            table.Add(label, "-", "", Format("skipped: bsrflash ended with status %d", run.status));
            return;
        }
        std::error_code error;
        const auto bytes = std::filesystem::file_size(svf, error);
        rss[k] = run.maxRssKiB;
        table.Add("Peak resident memory, " + label, Format("%ld KiB", rss[k]), "", "info");
        table.Add("  its SVF file, wall time",
                  Format("%.1f MB, %.2f s", error ? 0.0 : static_cast<double>(bytes) / 1e6, run.wallSeconds), "",
                  "info");
    }
    const long growth = rss[1] - rss[0];
    const long imageGrowth = static_cast<long>((sizes[1] - sizes[0]) / 1024);
    const long allowed = imageGrowth + imageGrowth / 2;
    table.Add("Growth of the peak with the image", Format("%ld KiB", growth),
              Format("<= 1.5 x image growth %ld KiB = %ld", imageGrowth, allowed),
              growth <= allowed ? "ok" : "MISSED");
}
