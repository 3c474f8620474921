/*
 * Prints a fixed table of lines at level 0, so that the usage shows without debug mode.
 */
#include "app/PrintUsage.h"

#include "base/Console.h"

void PrintUsage() {
    // The defaults quoted here are plain text and must be kept in step by hand with ParseOptions
    // and with the 256 that reading and erasing pass to SettleRange.
    static constexpr const char* kLines[] = {
        "Usage: bsrflash command [options]\n",
        "command: (case insensitive)\n",
        "\tR\t\tRead from Flash\n",
        "\tW\t\tWrite to Flash\n",
        "\tE\t\tErase Flash\n",
        "\tV\t\tVerify data in Flash\n",
        "\tT\t\tTest scan chain\n",
        "\tA\t\tAutomatic erase + write\n",
        "option: (case insensitive)\n",
        "\t-V\t\tVerify(off)\n",
        "\t-D\t\tDebug mode (off)\n",
        "\t-C\t\tFCD file name (default.fcd)\n",
        "\t-F\t\tData file name (zembo.bin)\n",
        "\t-S\t\tStart address (0, decimal in byte)\n",
        "\t-L\t\tData Length (256 or size of file, decimal in byte)\n",
    };
    for (const char* line : kLines) PrintMessage(line, 0);
}
