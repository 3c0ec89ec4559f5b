#include "library_read_cases.h"

std::vector<LibraryReadCase> lightroomCases() { return {}; }
