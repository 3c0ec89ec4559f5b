// Build tool: writes the empty catalog from its schema.
//   makecatalogtemplate <schema.sql> <Library.dhlib>
// The file is written beside the output first and renamed into place, so that a failed run never
// leaves a half-made catalog behind for the resource compiler.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <schema.sql> <output>\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::stringstream schema;
    schema << input.rdbuf();

    const std::string output = argv[2];
    const std::string temporary = output + ".tmp";
    std::remove(temporary.c_str());
    sqlite3 *database = nullptr;
    int result = sqlite3_open_v2(temporary.c_str(), &database,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char *message = nullptr;
    if (result == SQLITE_OK) {
        result = sqlite3_exec(database, schema.str().c_str(), nullptr, nullptr, &message);
    }
    if (result != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[0], message ? message : sqlite3_errmsg(database));
        sqlite3_free(message);
        sqlite3_close(database);
        std::remove(temporary.c_str());
        return 1;
    }
    sqlite3_close(database);
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::perror(argv[0]);
        return 1;
    }
    return 0;
}
