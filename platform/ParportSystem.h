#pragma once
// The privileged calls of direct port I/O (ioperm, outb, inb), behind one small interface so that
// tests can check what the parport back end would touch without touching real ports.
#include <memory>

class ParportSystem {
public:
    virtual ~ParportSystem() = default;
    // Grants (on 1) or gives back (on 0) `count` ports from `from`; 0 or -1 with errno set.
    virtual int Ioperm(unsigned long from, unsigned long count, int on) = 0;
    virtual void Outb(unsigned char value, unsigned short port) = 0;
    virtual unsigned char Inb(unsigned short port) = 0;
};

// The real calls on x86 Linux. Elsewhere Ioperm fails with ENOSYS and nothing is touched.
std::unique_ptr<ParportSystem> MakeRealParportSystem();
