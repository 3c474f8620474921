#pragma once
// Sends standard output to /dev/null while it lives, so that the tool's headings and progress do
// not mix with the table; the table is printed after it has gone.
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved = -1;
};
