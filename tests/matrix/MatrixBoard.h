#pragma once
// One generated board of the device matrix in a scratch directory: its FCD file, the chip's
// image and the board's log, reached through one cable: the in-process board, bsrflash-sim over
// remote_bitbang (a server of its own, started with the board), the emulated FTDI adapter, the
// in-process XVC server, the emulated GPIO chip, J-Link or CMSIS-DAP probe.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/RunBinary.h"

enum class MatrixCable { Sim, Remote, FtdiSim, XvcSim, GpioSim, JlinkSim, DapSim };

class SimServerProcess;

class MatrixBoard {
public:
    // `fcdText`: the board's FCD file without [Cable] and without Image and Log, which the board
    // adds (its own files in its directory).
    MatrixBoard(const std::string& name, const std::string& fcdText, MatrixCable cable);
    ~MatrixBoard();
    MatrixBoard(const MatrixBoard&) = delete;
    MatrixBoard& operator=(const MatrixBoard&) = delete;

    // "" when the cable is there, else why not (no bsrflash-sim, the server did not start).
    const std::string& Problem() const { return problem; }
    // Sets a key of the FCD file for the runs that follow.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Runs bsrflash with `args` and "-c <FCD file>" in the board's directory, bounded in time.
    RunResult Run(std::vector<std::string> args);

    std::string File(const std::string& name) const { return dir.File(name); }
    // The chip's contents as its image file holds them.
    std::vector<uint8_t> ImageBytes() const;
    // The board's log of the last run.
    std::string Log() const;

private:
    void Save();

    ScratchDir dir;
    std::string fcdText;
    std::string problem;
    std::unique_ptr<SimServerProcess> server;
};
