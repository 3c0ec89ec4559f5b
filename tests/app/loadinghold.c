// Holds a starting program at a chosen moment of its dynamic loading, so that a test can signal
// it there and know it did: an auditing library of the dynamic loader (LD_AUDIT, rtld-audit(7)),
// which calls it as it loads each object, before any of the program's own code runs.
//
// The first line of the program's standard input names the moment:
//   program      the program is mapped, none of its libraries yet;
//   libQt6Core   Qt Core is mapped, with hundreds of libraries to go;
//   loaded       every library is mapped, none of their initialisers has run.
// There it writes "held at <moment>" as a line to its standard error and waits for one more
// byte of its standard input (or its end) before the loading goes on.

#define _GNU_SOURCE
#include <link.h>
#include <stdbool.h>
#include <string.h>
#include <unistd.h>

static char moment[64];
static bool held;

static void readMoment(void) {
    size_t length = 0;
    char c;
    while (length + 1 < sizeof moment && read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        moment[length++] = c;
    moment[length] = '\0';
}

static void holdIfAt(const char *reached) {
    if (held || strcmp(moment, reached) != 0) return;
    held = true;
    static const char prefix[] = "held at ";
    // Written at once and whole: the test waits for the line.
    char line[sizeof prefix + sizeof moment + 1];
    const size_t length = strlen(reached);
    memcpy(line, prefix, sizeof prefix - 1);
    memcpy(line + sizeof prefix - 1, reached, length);
    line[sizeof prefix - 1 + length] = '\n';
    if (write(STDERR_FILENO, line, sizeof prefix + length) < 0) return;
    char go;
    if (read(STDIN_FILENO, &go, 1) < 0) return;
}

unsigned int la_version(unsigned int version) {
    (void)version;
    readMoment();
    return LAV_CURRENT;
}

unsigned int la_objopen(struct link_map *map, Lmid_t lmid, uintptr_t *cookie) {
    (void)cookie;
    if (lmid != LM_ID_BASE) return 0;
    if (map->l_name[0] == '\0')
        holdIfAt("program");
    else if (strstr(map->l_name, "/libQt6Core.so") != NULL)
        holdIfAt("libQt6Core");
    return 0;
}

void la_activity(uintptr_t *cookie, unsigned int flag) {
    (void)cookie;
    if (flag == LA_ACT_CONSISTENT) holdIfAt("loaded");
}
