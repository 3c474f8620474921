/*
 * Looks for wiring faults from the drive side inwards and returns a sentence for each one found;
 * an empty list means that none showed. It tests the driven lines one by one, reads MISO with the
 * chip deselected, then reads the JEDEC ID twice. The order matters, because the idle MISO reading
 * decides how an ID of all zeros is explained.
 */
#include "flash/SpiWiringCheck.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string IdText(const std::array<uint8_t, 3>& id) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", id[0], id[1], id[2]);
    return text;
}

bool All(const std::array<uint8_t, 3>& id, uint8_t value) {
    return std::all_of(id.begin(), id.end(), [value](uint8_t b) { return b == value; });
}

}  // namespace

std::vector<std::string> CheckSpiWiring(SpiMaster& spi, SpiNorFlash& flash, std::array<uint8_t, 3>& id) {
    std::vector<std::string> findings;
    static constexpr struct {
        SpiLine line;
        const char* name;
    } kLines[] = {{SpiLine::Cs, "CS"}, {SpiLine::Sck, "SCK"}, {SpiLine::Mosi, "MOSI"}, {SpiLine::Wp, "WP"},
                  {SpiLine::Hold, "HOLD"}};
    for (const auto& [line, name] : kLines) {
        // NotReadable adds no finding, as it covers lines that are not wired and pins without an
        // input cell, about which nothing can be said.
        const SpiLineCheck check = spi.CheckLine(line);
        if (check == SpiLineCheck::StuckLow || check == SpiLineCheck::StuckHigh)
            findings.push_back(std::string(name) + " does not follow its drive: it stays " +
                               (check == SpiLineCheck::StuckLow ? "low" : "high") +
                               " (a short, or another part drives it)");
    }
    // With CS# high the chip leaves MISO alone: the pull-up (or nothing) shows.
    const SpiMaster::Ticket idle = spi.Receive(1);
    uint8_t idleMiso = 0xFF;
    // If the answer is lost, the 0xFF in `idleMiso` is no reading, so MISO is not judged from it.
    const bool lost = !spi.Take(idle, std::span<uint8_t>(&idleMiso, 1));
    if (!lost && idleMiso == 0x00)
        findings.push_back("MISO reads low while the chip is deselected: it is stuck low (a short, or another part "
                           "drives it)");
    else if (!lost && idleMiso != 0xFF)
        findings.push_back("MISO changes while the chip is deselected: another part drives it");
    std::array<uint8_t, 3> again{};
    // `id` keeps the first reading for the caller; the second serves only to show whether the
    // answer is stable.
    if (!flash.ReadJedecId(id) || !flash.ReadJedecId(again)) {
        findings.push_back("the cable was lost");
        return findings;
    }
    // Differing readings are reported first, since neither can then be trusted as a pattern. All
    // zeros count as a new finding only if the idle MISO read FF; with an idle 00 the stuck line
    // is already listed.
    if (id != again)
        findings.push_back("the JEDEC ID reads differently each time (" + IdText(id) + ", then " + IdText(again) +
                           "): a marginal or crossed line (SCK, MISO, MOSI)");
    else if (All(id, 0xFF))
        findings.push_back("no answer on MISO (the JEDEC ID reads all ones): MISO is floating or stuck high, or SCK, "
                           "MOSI or CS does not reach the chip (or the chip has no power)");
    else if (All(id, 0x00) && idleMiso == 0xFF)
        findings.push_back("the chip answers all zeros: MISO is held low while the chip is selected, or the chip is "
                           "held (HOLD low) or not a serial NOR flash");
    return findings;
}
