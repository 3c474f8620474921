#pragma once
// bsrflash-gang: the wall time of four boards programmed at once against one board alone.
#include <string>

class BenchTable;

void BenchGang(BenchTable& table, const std::string& source);
