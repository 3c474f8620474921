#pragma once
// W, V and A for record data files (Intel HEX, S-record): each record's bytes go to its address
// plus -s. The gaps between records are left as they are: W and V work on the runs of flash
// words the records touch (bytes of such a word outside every record are written as 0xFF, which
// leaves them as they are, and not compared), and A erases only the blocks those runs touch.
// Without -l the range is the records' span; with -l it is [-s, -s + length) and every record
// must lie inside it. Each returns 0 on success, 1 after the failure message.
class FlashProgrammer;

int RecordWriteCommand(FlashProgrammer& programmer, bool eraseFirst);
int RecordVerifyCommand(FlashProgrammer& programmer);
