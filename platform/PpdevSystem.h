#pragma once
// The system calls the ppdev back end makes, behind one small interface so that tests can record
// them and script failures. The real one passes straight to open(2), ioctl(2) and close(2).
#include <memory>

class PpdevSystem {
public:
    virtual ~PpdevSystem() = default;
    // Each returns what the system call returns (-1 with errno set on failure).
    virtual int Open(const char* path, int flags) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int Close(int fd) = 0;
};

std::unique_ptr<PpdevSystem> MakeRealPpdevSystem();
