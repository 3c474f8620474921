/*
 * Imitates a JTAG board on parallel port registers, echoing TDI back as TDO, and serves it over
 * loopback from a background thread. Writes to 0x378 become pin events and set the level that
 * reads of 0x379 return. The session report collects the boards and unknown byte counts for the
 * tests.
 */
#include "LoopbackHelpers.h"

#include <stdexcept>

void EchoBoard::Write(uint16_t address, uint8_t value) {
    if (address != 0x378) {
        ++foreignAccesses;
        return;
    }
    ++writes;
    if (((last ^ value) & 0x04) != 0) events.push_back((value & 0x04) != 0 ? "T0" : "T1");
    // Only a rising TCK samples the pins: 0x04 then 0x45 records "C01" and sets tdo to 1.
    const bool rising = (last & 0x01) == 0 && (value & 0x01) != 0;
    if (rising) {
        const int tms = (value & 0x02) != 0 ? 1 : 0;
        const int tdi = (value & 0x40) != 0 ? 1 : 0;
        events.push_back("C" + std::to_string(tms) + std::to_string(tdi));
        if ((value & 0x04) != 0) tdo = tdi;  // held in reset while TRST is asserted
    }
    last = value;
}

uint8_t EchoBoard::Read(uint16_t address) {
    if (address != 0x379) {
        ++foreignAccesses;
        return 0;
    }
    ++reads;
    return tdo != 0 ? 0x10 : 0x00;
}

std::vector<std::string> TapEvents(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.empty() || e[0] != 'P') out.push_back(e);
    return out;
}

EchoServer::EchoServer(int clients)
    : server([](std::string&) -> std::unique_ptr<PortIo> { return std::make_unique<EchoBoard>(); }) {
    server.SetSessionReport([this](PortIo& board, const RemoteBitbangDecoder& decoder) {
        // The cast holds because the factory above makes only EchoBoard objects.
        boards.push_back(static_cast<EchoBoard&>(board));
        unknown += decoder.UnknownBytes();
    });
    std::string reason;
    if (server.Listen("127.0.0.1", 0, reason) != 0) throw std::runtime_error(reason);
    // Port 0 lets the system choose, so the number is known only after Listen.
    port = server.BoundPort();
    thread = std::thread([this, clients] { server.Serve(clients); });
}

EchoServer::~EchoServer() {
    // Stop comes first, or the join could wait for clients that never connect.
    server.Stop();
    if (thread.joinable()) thread.join();
}

void EchoServer::Join() {
    if (thread.joinable()) thread.join();
}
