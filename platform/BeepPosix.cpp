/*
 * Rings the bell through /dev/tty if that opens, then sleeps the whole duration, since writing the
 * bell does not wait.
 */
#include "platform/Beep.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Pause.h"

void Beep(int frequencyHz, int durationMs) {
    (void)frequencyHz;  // a terminal bell has no pitch
    int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        const char bell = '\a';
        ssize_t written = write(tty, &bell, 1);
        (void)written;
        close(tty);
    }
    SleepMs(durationMs);
}
