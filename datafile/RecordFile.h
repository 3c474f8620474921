#pragma once
// Reading and writing the record data files: Intel HEX and Motorola S-record.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "datafile/DataRecord.h"
#include "datafile/RecordFormat.h"

// Reads every data record of `in` in file order. Returns false with `error` naming the line
// ("line 7: ...") for a line that is not a record (or longer than any record), a bad checksum
// or length, an unknown record type, records that overlap, data after the end record, an
// S-record count record that does not match the data records before it, or a file without its
// end record. An S-record file may end with a matching count record instead; one with neither
// is taken when its last line is whole, with `note` (when given) saying so, else cleared.
// Header and start-address records are read and left aside.
bool ReadRecordFile(std::istream& in, RecordFormat format, std::vector<DataRecord>& records,
                    std::string& error, std::string* note = nullptr);

// Checks that every record, moved by `offset`, lies in [0, limit). Returns false with `error`
// naming the first record's line that does not ("line 9: its bytes lie beyond <what>").
bool CheckRecordsWithin(const std::vector<DataRecord>& records, int64_t offset, int64_t limit,
                        const std::string& what, std::string& error);

// The text of a record file that holds `size` bytes from `address` on, 16 bytes per record.
// Intel HEX gets extended linear address records where the upper 16 bits change; S-record gets
// a header, S1/S2/S3 data records at least `addressBytes` wide (wider where the addresses need)
// and the matching end record.
std::string WriteRecordFile(RecordFormat format, const uint8_t* data, size_t size, uint32_t address,
                            int addressBytes = 2);
