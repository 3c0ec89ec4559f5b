// The `dupehound` that a user, a file manager or a session starts. The program proper links some
// 370 shared libraries (Qt, FFmpeg, ...), and until the dynamic loader has loaded them none of its
// code runs: a SIGTERM or SIGHUP then (a logout right after a launch) would end it on the spot,
// status 143, whatever it was about to do. This launcher, which needs libc alone and starts in
// an instant, blocks both signals and execs the program proper: a blocked signal waits, pending,
// and the mask is kept across execve, so the program takes the signal once its handler is set
// (it unblocks them then, KTTerminationSignals) and ends as at the end of the session.
//
// Nothing else changes: argv and the environment are passed on as they are, and a signal the
// launcher was started to ignore (nohup) stays ignored, since ignored signals stay so across
// execve and the launcher sets no handler.

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#ifdef DH_LAUNCHER_EARLY_ENTRY
#ifndef __x86_64__
#error "The launcher's early entry is written for x86-64 only"
#endif
// The launcher's entry point (the link names it, src/app/CMakeLists.txt): the C library's start
// before main takes a few tenths of a millisecond, in which the signals would still end the
// launch. So both are blocked by the system call itself, as the very first instructions, before
// the C library's own entry (_start) runs with the stack as the kernel left it and %rdx, the one
// register it reads, kept (%r8 and %r10, which the system call takes, go back to the zero the
// kernel starts them with). Nothing here needs a relocation, which the C library applies later.
__asm__(
    ".text\n"
    ".globl dh_launcher_entry\n"
    ".type dh_launcher_entry, @function\n"
    "dh_launcher_entry:\n"
    "    mov %rdx, %r8\n"
    "    mov $14, %eax\n"  // rt_sigprocmask(SIG_BLOCK, &held, NULL, sizeof held)
    "    xor %edi, %edi\n"
    "    lea dh_launcher_held(%rip), %rsi\n"
    "    xor %edx, %edx\n"
    "    mov $8, %r10d\n"
    "    syscall\n"
    "    mov %r8, %rdx\n"
    "    xor %r8d, %r8d\n"
    "    xor %r10d, %r10d\n"
    "    jmp _start\n"
    ".size dh_launcher_entry, . - dh_launcher_entry\n"
    ".section .rodata\n"
    ".balign 8\n"
    // SIGTERM (15) and SIGHUP (1): bit n - 1 of the kernel's mask.
    "dh_launcher_held: .quad (1 << 14) | (1 << 0)\n"
    ".text\n");
#endif

// Where the program proper lies from the launcher's folder: installed, then in the build folder.
static const char *const kProgramPaths[] = {DH_PROGRAM_INSTALLED, DH_PROGRAM_BUILT};

int main(int argc, char *argv[]) {
    (void)argc;
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    // First of all: the earlier, the fewer moments in which the signals still end the launch.
    // (Done already by the early entry where there is one: a second block changes nothing.)
    sigprocmask(SIG_BLOCK, &held, NULL);

    // The launcher's own file, symbolic links resolved, so that a link to it in a folder of the
    // PATH finds the program all the same.
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        fprintf(stderr, "dupehound: cannot find where the launcher lies: %s\n", strerror(errno));
        return 127;
    }
    self[length] = '\0';
    char *const lastSlash = strrchr(self, '/');
    if (lastSlash != NULL) *lastSlash = '\0';

    char program[PATH_MAX];
    size_t tried = 0;
    int failure = ENOENT;
    for (; tried < sizeof kProgramPaths / sizeof kProgramPaths[0]; ++tried) {
        if (snprintf(program, sizeof program, "%s/%s", self, kProgramPaths[tried]) >=
            (int)sizeof program)
            continue;
        execv(program, argv);
        failure = errno;
        // Not there: the other layout. There but not startable: that is the error to tell.
        if (failure != ENOENT) break;
    }
    // Found nowhere: the installed place is the one to name.
    const char *const named = failure == ENOENT ? kProgramPaths[0] : kProgramPaths[tried];
    fprintf(stderr, "dupehound: cannot start the program %s/%s: %s\n", self, named,
            strerror(failure));
    return failure == ENOENT ? 127 : 126;
}
