#include "support/lightroomfixture.h"
