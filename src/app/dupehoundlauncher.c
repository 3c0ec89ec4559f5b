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
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

// Where the program proper lies from the launcher's folder: installed, then in the build folder.
static const char *const kProgramPaths[] = {DH_PROGRAM_INSTALLED, DH_PROGRAM_BUILT};

// Puts the launcher's own file, symbolic links resolved, into `file` (PATH_MAX bytes). The kernel
// names it in /proc; without /proc (a chroot, a sandbox) the path the launcher was started by,
// which the kernel keeps for it, is resolved here: a shell gives the file it found in the PATH,
// and a relative path holds from the working folder, not yet changed. argv[0] is not asked: it
// is whatever the starter chose. False, with errno set, when neither way finds it.
static bool findOwnFile(char file[PATH_MAX]) {
    const ssize_t length = readlink("/proc/self/exe", file, PATH_MAX - 1);
    if (length > 0) {
        file[length] = '\0';
        return true;
    }
    const char *const started = (const char *)getauxval(AT_EXECFN);
    if (started == NULL) {
        errno = ENOENT;
        return false;
    }
    return realpath(started, file) != NULL;
}

int main(int argc, char *argv[]) {
    (void)argc;
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    // First of all: the earlier, the fewer moments in which the signals still end the launch.
    sigprocmask(SIG_BLOCK, &held, NULL);

    // The launcher's own file, symbolic links resolved, so that a link to it in a folder of the
    // PATH finds the program all the same.
    char self[PATH_MAX];
    if (!findOwnFile(self)) {
        fprintf(stderr, "dupehound: cannot find where the launcher lies: %s\n", strerror(errno));
        return 127;
    }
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
