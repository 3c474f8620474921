#pragma once
// The data file formats, told apart by the file name's extension (letter case ignored):
// .hex/.ihex are Intel HEX, .srec/.s19/.s28/.s37/.mot Motorola S-record, anything else raw bytes.
#include <string_view>

enum class RecordFormat { Raw, IntelHex, SRecord };

RecordFormat RecordFormatOf(std::string_view path);

// The address width an S-record file's name asks for: 2 bytes for .s19, 3 for .s28, 4 for .s37,
// otherwise 2 (the writer widens it as the addresses need).
int SRecordAddressBytesOf(std::string_view path);
